#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace bserver {

// Writes lines to a file descriptor from a thread of its own, so that a busy server does not
// make one write system call per request: lines that arrive while a write is under way go
// out together in the next one. Every line appended before the writer is destroyed is
// written, in the order of the appends.
class LogWriter {
public:
    explicit LogWriter(int fd);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // `line` without its line end.
    void append(std::string_view line);
    // Returns once every line appended so far is written.
    void flush();

private:
    void run();
    void writeAll(const std::string& text);

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::string m_pending;
    bool m_writing = false;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace bserver
