#include "http/TlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace bserver {

namespace {

// Set by closeAfterAnswer() while a request is served on this thread.
thread_local bool t_closeAfterAnswer = false;

// A request head (request line and header lines) longer than this is refused. The library
// itself bounds neither the number of header lines nor a line's length before it holds
// the whole line, so without this one request could fill the memory.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

int millisecondsOf(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

// Milliseconds from now to the deadline, at most `cap`, never negative.
int millisecondsLeft(Clock::time_point deadline, int cap)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

bool waitFor(int sock, short events, int timeout)
{
    pollfd pfd { sock, events, 0 };
    int rc;
    do {
        rc = ::poll(&pfd, 1, timeout);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (pfd.revents & (events | POLLHUP | POLLERR)) != 0;
}

void addressOf(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage addr {};
    socklen_t len = sizeof addr;
    int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                  : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0)
        return;
    char buffer[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, buffer, sizeof buffer);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, buffer, sizeof buffer);
        port = ntohs(a->sin6_port);
    }
    ip = buffer;
}

// The TLS handshake on a blocking socket, given up at the deadline.
bool acceptBefore(SSL* ssl, int sock, Clock::time_point deadline)
{
    const int flags = ::fcntl(sock, F_GETFL);
    ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    bool accepted = false;
    for (;;) {
        int rc = SSL_accept(ssl);
        if (rc == 1) {
            accepted = true;
            break;
        }
        int error = SSL_get_error(ssl, rc);
        short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        int left = millisecondsLeft(deadline, INT_MAX);
        if (events == 0 || left == 0 || !waitFor(sock, events, left))
            break;
    }
    ::fcntl(sock, F_SETFL, flags);
    return accepted;
}

// A TLS stream over a blocking socket that keeps a copy of each request's head, fails the
// read that would take a head past kMaxHeadBytes, and every read past the request's deadline.
class RecordingTlsStream final : public httplib::Stream {
public:
    RecordingTlsStream(SSL* ssl, int sock, time_t readSec, time_t readUsec, time_t writeSec, time_t writeUsec)
        : m_ssl(ssl)
        , m_sock(sock)
        , m_readSec(readSec)
        , m_readUsec(readUsec)
        , m_writeSec(writeSec)
        , m_writeUsec(writeUsec)
    { }

    // Starts the next request, which must have arrived whole by the deadline.
    void startRecording(Clock::time_point deadline)
    {
        m_record.clear();
        m_inHead = true;
        m_deadline = deadline;
    }
    const std::string& recorded() const { return m_record; }

    bool is_readable() const override
    {
        return SSL_pending(m_ssl) > 0
            || waitFor(m_sock, POLLIN, millisecondsLeft(m_deadline, millisecondsOf(m_readSec, m_readUsec)));
    }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, millisecondsOf(m_writeSec, m_writeUsec)); }

    ssize_t read(char* ptr, size_t size) override
    {
        if ((m_inHead && m_record.size() >= kMaxHeadBytes) || Clock::now() >= m_deadline)
            return -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!is_readable())
                return -1;
            const std::size_t wanted = m_inHead ? std::min(size, kMaxHeadBytes - m_record.size()) : size;
            int n = SSL_read(m_ssl, ptr, static_cast<int>(std::min<size_t>(wanted, 1 << 30)));
            if (n > 0) {
                if (m_inHead) {
                    const std::size_t from = m_record.size() < 3 ? 0 : m_record.size() - 3;
                    m_record.append(ptr, static_cast<size_t>(n));
                    m_inHead = m_record.find("\r\n\r\n", from) == std::string::npos;
                }
                return n;
            }
            int error = SSL_get_error(m_ssl, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return n == 0 ? 0 : -1;
        }
        return -1;
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        int n = SSL_write(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        return n > 0 ? n : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    SSL* m_ssl;
    int m_sock;
    time_t m_readSec, m_readUsec, m_writeSec, m_writeUsec;
    std::string m_record;
    bool m_inHead = false;
    Clock::time_point m_deadline = Clock::time_point::max();
};

std::string trimmed(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

} // namespace

void TlsServer::closeAfterAnswer() { t_closeAfterAnswer = true; }

void restoreRawHeader(const std::string& head, const char* name, httplib::Request& req)
{
    auto end = head.find("\r\n\r\n");
    std::string_view lines(head.data(), end == std::string::npos ? head.size() : end);
    auto lineStart = lines.find('\n');
    std::vector<std::string> values;
    const std::size_t nameLength = std::strlen(name);
    while (lineStart != std::string_view::npos) {
        ++lineStart;
        auto lineEnd = lines.find('\n', lineStart);
        std::string_view line
            = lines.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        auto colon = line.find(':');
        if (colon == nameLength && ::strncasecmp(line.data(), name, nameLength) == 0)
            values.push_back(trimmed(line.substr(colon + 1)));
        lineStart = lineEnd;
    }
    if (values.empty())
        return;
    req.headers.erase(name);
    for (auto& value : values)
        req.headers.emplace(name, std::move(value));
}

bool TlsServer::process_and_close_socket(socket_t sock)
{
    // Bounds the handshake and every blocking read or write of a stalled client.
    timeval readTimeout { static_cast<time_t>(read_timeout_sec_), static_cast<suseconds_t>(read_timeout_usec_) };
    timeval writeTimeout { static_cast<time_t>(write_timeout_sec_), static_cast<suseconds_t>(write_timeout_usec_) };
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &readTimeout, sizeof readTimeout);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &writeTimeout, sizeof writeTimeout);
    // An answer goes out as several TLS records; without this the last one waits for the
    // client's delayed acknowledgement.
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    bool served = false;
    SSL* ssl = SSL_new(ssl_context());
    if (ssl && SSL_set_fd(ssl, sock) == 1 && acceptBefore(ssl, sock, Clock::now() + m_requestLimit)) {
        RecordingTlsStream stream(ssl, sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                                  write_timeout_usec_);
        for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            // Between requests, wait for the next one in short slices so a stop is noticed.
            auto deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
            bool ready = SSL_pending(ssl) > 0;
            while (!ready && svr_sock_ != INVALID_SOCKET && Clock::now() < deadline)
                ready = waitFor(sock, POLLIN, 100);
            if (!ready || svr_sock_ == INVALID_SOCKET)
                break;
            stream.startRecording(Clock::now() + m_requestLimit);
            t_closeAfterAnswer = false;
            bool closed = false;
            served = process_request(stream, left == 1, closed, [&](httplib::Request& req) {
                req.ssl = ssl;
                restoreRawHeader(stream.recorded(), "X-User-Hash", req);
            });
            if (!served || closed || t_closeAfterAnswer)
                break;
        }
        SSL_shutdown(ssl);
    }
    if (ssl)
        SSL_free(ssl);
    ERR_clear_error();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

} // namespace bserver
