#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace bserver {

// Writes lines to a file descriptor from a thread of its own, so that a busy server makes
// neither a write system call nor a thread wake-up per request. After each write the writer
// rests a moment (kRest) and then takes everything that came meanwhile in one write; only a
// line that finds it idle wakes it. A line is thus written at most about kRest after it was
// appended. Lines wait in a queue of at most kMaxPendingBytes: when the file descriptor takes
// them slower than they come (a stalled pipe, a slow disk), further lines are dropped and
// counted rather than held or waited for, and a line "log: N lines dropped" takes their place.
// Every line appended before the writer is destroyed is written or counted, in the order of
// the appends.
class LogWriter {
public:
    static constexpr std::chrono::milliseconds kRest { 10 };
    static constexpr std::size_t kMaxPendingBytes = 1024 * 1024;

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
    // Lines dropped since the last write.
    std::size_t m_dropped = 0;
    bool m_writing = false;
    // Waiting for a line, so that an append has to wake it.
    bool m_idle = false;
    bool m_flushing = false;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace bserver
