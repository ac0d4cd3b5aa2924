#pragma once

#include "http/HttpRequest.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace bserver {

// One line per request: UTC time, method, path, status and how long the answer took. The
// caller's identity never reaches it: wherever it appears in the path it is written as
// "<identity>", and control characters are replaced.
//
// On standard error the request lines are gathered and written a buffer at a time, whole
// lines only: when the buffer fills, every 200 ms, at flush() and when the log goes. Other
// lines (errors) are written at once, after what waits before them.
class RequestLog {
public:
    // `sink` receives each line; empty: standard error.
    explicit RequestLog(std::function<void(const std::string&)> sink);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // `request` nullptr: the request could not be read.
    void request(const HttpRequest* request, int status, std::chrono::steady_clock::duration took);
    void line(const std::string& text);
    // Writes the lines gathered so far.
    void flush();

private:
    // Appends a line to the buffer; writes it all at once when `now` or when it is full.
    void gather(const std::string& text, bool now);
    void writeGathered();

    std::function<void(const std::string&)> m_sink;
    std::mutex m_mutex;
    std::string m_gathered;
    std::condition_variable m_wake;
    bool m_closing = false;
    std::thread m_flusher;
};

} // namespace bserver
