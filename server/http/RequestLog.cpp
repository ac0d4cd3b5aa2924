/*
 * Builds one line of text per request and delivers it either to a given function or to a LogWriter
 * on standard error. request() puts the line together, with the path from loggablePath() and the
 * time from utcTimestamp(), and passes it to line(), which escapes it and picks the destination.
 * The constructor settles that destination for good: m_stderr exists exactly when m_sink is empty.
 */
#include "http/RequestLog.h"

#include "http/LogWriter.h"
#include "http/RequestPath.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bserver {

namespace {

// The path as it may appear in the log: control characters replaced, and the caller's
// identity masked wherever it appears (a board writes a hash holding "/" over several
// segments), so a credential never reaches the log.
std::string loggablePath(const HttpRequest& request)
{
    // Without a "?" find() gives npos and substr() keeps the whole target.
    const auto plain = request.target.substr(0, request.target.find('?'));
    std::string path;
    if (!plain.empty() && plain[0] == '/' && plain.find('%') == std::string::npos) {
        path = plain; // what the segments joined again would give
    } else {
        for (const auto& segment : RequestPath::segments(request.target))
            path += "/" + segment;
        // segments() drops one trailing "/", so it is put back: "/a%20b/" becomes "/a b" and then
        // "/a b/".
        if (plain.size() > 1 && plain.back() == '/')
            path.push_back('/');
    }
    const auto& identity = request.identity;
    // An empty identity would match at every position, and the loop below would grow the path
    // without end.
    if (identity && !identity->empty()) {
        const std::string mask = "<identity>";
        // The search goes on behind the mask just written; an identity such as "id" would
        // otherwise be found again inside "<identity>" forever.
        for (auto at = path.find(*identity); at != std::string::npos; at = path.find(*identity, at + mask.size()))
            path.replace(at, identity->size(), mask);
    }
    return path.empty() ? "/" : path;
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

// Defined here because the header only declares LogWriter, and unique_ptr needs the complete type
// to delete it.
RequestLog::~RequestLog() = default;

std::string RequestLog::escaped(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), kMaxLineBytes) + 8);
    // Unsigned, so that a byte from 0x80 up gives an index from 8 to 15 into kHex and not a
    // negative one.
    for (unsigned char c : text) {
        // Tested before each byte, so an escape is never cut in half: from 1023 bytes one more
        // escape gives 1027, and the dots make 1030 at most.
        if (out.size() >= kMaxLineBytes) {
            out += "...";
            break;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void RequestLog::line(const std::string& text)
{
    const std::string safe = escaped(text);
    if (m_sink) {
        m_sink(safe);
        return;
    }
    m_stderr->append(safe);
}

void RequestLog::flush()
{
    // With a sink there is nothing to wait for: line() has called it before returning.
    if (m_stderr)
        m_stderr->flush();
}

void RequestLog::request(const HttpRequest* request, int status, std::chrono::steady_clock::duration took)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3fms", std::chrono::duration<double, std::milli>(took).count());
    const std::string method = request && !request->method.empty() ? request->method : "-";
    const std::string path = request ? loggablePath(*request) : "/";
    line(utcTimestamp(std::chrono::system_clock::now()) + " " + method + " " + path + " " + std::to_string(status) + " "
         + duration);
}

} // namespace bserver
