#include "http/RequestLog.h"

#include "http/LogWriter.h"
#include "http/RequestPath.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bserver {

namespace {

std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    return out;
}

// The path as it may appear in the log: control characters replaced, and the caller's
// identity masked wherever it appears (a board writes a hash holding "/" over several
// segments), so a credential never reaches the log.
std::string loggablePath(const HttpRequest& request)
{
    const auto plain = request.target.substr(0, request.target.find('?'));
    std::string path;
    if (!plain.empty() && plain[0] == '/' && plain.find('%') == std::string::npos) {
        path = plain; // what the segments joined again would give
    } else {
        for (const auto& segment : RequestPath::segments(request.target))
            path += "/" + segment;
        if (plain.size() > 1 && plain.back() == '/')
            path.push_back('/');
    }
    const auto& identity = request.identity;
    if (identity && !identity->empty()) {
        const std::string mask = "<identity>";
        for (auto at = path.find(*identity); at != std::string::npos; at = path.find(*identity, at + mask.size()))
            path.replace(at, identity->size(), mask);
    }
    return path.empty() ? "/" : printable(path);
}

std::string utcTimestamp(std::chrono::system_clock::time_point at)
{
    auto seconds = std::chrono::system_clock::to_time_t(at);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buffer;
}

} // namespace

RequestLog::RequestLog(std::function<void(const std::string&)> sink)
    : m_sink(std::move(sink))
{
    if (!m_sink)
        m_stderr = std::make_unique<LogWriter>(STDERR_FILENO);
}

RequestLog::~RequestLog() = default;

void RequestLog::line(const std::string& text)
{
    if (m_sink) {
        m_sink(text);
        return;
    }
    m_stderr->append(text);
}

void RequestLog::flush()
{
    if (m_stderr)
        m_stderr->flush();
}

void RequestLog::request(const HttpRequest* request, int status, std::chrono::steady_clock::duration took)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3fms", std::chrono::duration<double, std::milli>(took).count());
    const std::string method = request && !request->method.empty() ? printable(request->method) : "-";
    const std::string path = request ? loggablePath(*request) : "/";
    line(utcTimestamp(std::chrono::system_clock::now()) + " " + method + " " + path + " " + std::to_string(status) + " "
         + duration);
}

} // namespace bserver
