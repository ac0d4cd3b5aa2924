#include "http/RequestLog.h"

#include "http/RequestPath.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace bserver {

namespace {

// Every log on standard error writes under this lock, so lines never interleave.
std::mutex g_stderrMutex;
// What is gathered is written out at this size, or after this long.
constexpr std::size_t kGatherBytes = 32 * 1024;
constexpr std::chrono::milliseconds kGatherTime { 200 };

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
    std::string path;
    for (const auto& segment : RequestPath::segments(request.target))
        path += "/" + segment;
    const auto plain = request.target.substr(0, request.target.find('?'));
    if (plain.size() > 1 && plain.back() == '/')
        path.push_back('/');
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
    if (m_sink)
        return;
    m_gathered.reserve(kGatherBytes + 512);
    m_flusher = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, kGatherTime, [this] { return m_closing; }))
            writeGathered();
    });
}

RequestLog::~RequestLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_flusher.joinable())
        m_flusher.join();
    flush();
}

void RequestLog::writeGathered()
{
    if (m_gathered.empty())
        return;
    std::lock_guard lock(g_stderrMutex);
    std::fwrite(m_gathered.data(), 1, m_gathered.size(), stderr);
    std::fflush(stderr);
    m_gathered.clear();
}

void RequestLog::gather(const std::string& text, bool now)
{
    std::lock_guard lock(m_mutex);
    m_gathered.append(text).push_back('\n');
    if (now || m_gathered.size() >= kGatherBytes)
        writeGathered();
}

void RequestLog::flush()
{
    std::lock_guard lock(m_mutex);
    writeGathered();
}

void RequestLog::line(const std::string& text)
{
    if (m_sink)
        m_sink(text);
    else
        gather(text, true);
}

void RequestLog::request(const HttpRequest* request, int status, std::chrono::steady_clock::duration took)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3fms", std::chrono::duration<double, std::milli>(took).count());
    const std::string method = request && !request->method.empty() ? printable(request->method) : "-";
    const std::string path = request ? loggablePath(*request) : "/";
    const std::string text = utcTimestamp(std::chrono::system_clock::now()) + " " + method + " " + path + " "
        + std::to_string(status) + " " + duration;
    if (m_sink)
        m_sink(text);
    else
        gather(text, false);
}

} // namespace bserver
