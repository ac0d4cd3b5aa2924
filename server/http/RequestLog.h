#pragma once

#include "http/HttpRequest.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace bserver {

class LogWriter;

// One line per request: UTC time, method, path, status and how long the answer took. The
// caller's identity never reaches it: wherever it appears in the path it is written as
// "<identity>". Every line, a request's or another, is cut after kMaxLineBytes, and bytes
// other than printable ASCII are written as \xNN (a backslash as \\), so whatever a client
// sends cannot forge lines or reach a terminal as control sequences.
class RequestLog {
public:
    // `sink` receives each line; empty: standard error, written by a thread of the log's own.
    explicit RequestLog(std::function<void(const std::string&)> sink);
    ~RequestLog();

    // `request` nullptr: the request could not be read.
    void request(const HttpRequest* request, int status, std::chrono::steady_clock::duration took);
    static constexpr std::size_t kMaxLineBytes = 1024;

    void line(const std::string& text);
    // `text` as the log writes it.
    static std::string escaped(std::string_view text);
    // Returns once every line so far has reached its sink.
    void flush();

private:
    std::function<void(const std::string&)> m_sink;
    std::unique_ptr<LogWriter> m_stderr;
};

} // namespace bserver
