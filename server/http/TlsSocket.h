#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace bserver {

// TLS over one accepted TCP socket, driven by OpenSSL directly on the non-blocking socket
// and waiting for readiness through Asio, so that a connection holds no buffer while it
// waits: a silent connection holds no TLS state at all until its first byte arrives, and an
// idle one only OpenSSL's small session state. Every wait ends at the deadline in force,
// failing with asio::error::timed_out; interrupt() ends the current wait from outside.
// Used from the socket's strand only; owned through a shared_ptr.
class TlsSocket : public std::enable_shared_from_this<TlsSocket> {
public:
    using Clock = std::chrono::steady_clock;

    // `context` is kept until the handshake has taken it up.
    TlsSocket(boost::asio::ip::tcp::socket socket, std::shared_ptr<ssl_ctx_st> context);
    ~TlsSocket();
    TlsSocket(const TlsSocket&) = delete;
    TlsSocket& operator=(const TlsSocket&) = delete;

    boost::asio::ip::tcp::socket& socket() { return m_socket; }

    // Every wait from now on ends at `at`; Clock::time_point::max(): none.
    void setDeadline(Clock::time_point at);
    // Ends the current wait, and every later one, with asio::error::operation_aborted.
    void interrupt();

    // Until there are bytes to read (TLS records held already count).
    boost::asio::awaitable<void> waitReadable();
    boost::asio::awaitable<void> handshake();
    // Appends the decrypted bytes at hand (waiting for some first) to `buffer`; 0 at the end
    // of the stream. Records are decrypted into a buffer of the running thread, so `buffer`
    // grows only by what was read.
    boost::asio::awaitable<std::size_t> readInto(boost::beast::flat_buffer& buffer);
    boost::asio::awaitable<void> write(std::string_view data);
    // Ends the connection so that an answer sent before reaches the client whole: TLS's
    // close_notify, the end of the sending side, then what the client still sends is read and
    // dropped (within `linger`, holding no TLS state) so that unread input does not reset the
    // connection.
    boost::asio::awaitable<void> close(std::chrono::milliseconds linger);

private:
    boost::asio::awaitable<void> wait(boost::asio::socket_base::wait_type type);
    // Waits as OpenSSL's last error asks; throws on any error other than a wait.
    boost::asio::awaitable<void> waitAfter(int result, const char* what);
    // Sets the timer for `at`; when it fires, it ends the wait if the deadline has come, or
    // sets itself again for a deadline moved later meanwhile.
    void arm(Clock::time_point at);

    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_timer;
    std::shared_ptr<ssl_ctx_st> m_context;
    ssl_st* m_ssl = nullptr;
    bool m_handshakeDone = false;
    Clock::time_point m_deadline = Clock::time_point::max();
    // What the timer is set for; max(): not set.
    Clock::time_point m_armedAt = Clock::time_point::max();
    bool m_timedOut = false;
    bool m_interrupted = false;
};

} // namespace bserver
