/*
 * Runs TLS over a non-blocking socket as coroutines: each operation tries its OpenSSL call, and
 * when that cannot go on, waitAfter() turns the error into a wait for readiness, after which the
 * call is tried again. All waiting passes through wait(), which is where the deadline and
 * interrupt() take effect, both by cancelling the socket's pending wait and leaving a flag that
 * tells why. handshake() creates the session that readInto() and write() need; close() frees it
 * and then works on the bare socket.
 */
#include "http/TlsSocket.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace bserver {

namespace asio = boost::asio;

namespace {

[[noreturn]] void fail(asio::error::basic_errors error) { throw boost::system::system_error(error); }

} // namespace

TlsSocket::TlsSocket(asio::ip::tcp::socket socket, std::shared_ptr<ssl_ctx_st> context)
    : m_socket(std::move(socket))
    , m_timer(m_socket.get_executor())
    , m_context(std::move(context))
{
    // OpenSSL gets this descriptor directly; on a blocking socket its calls would hold the thread
    // instead of asking for a wait.
    m_socket.non_blocking(true);
}

TlsSocket::~TlsSocket()
{
    if (m_ssl)
        SSL_free(m_ssl);
}

void TlsSocket::setDeadline(Clock::time_point at)
{
    if (at == m_deadline)
        return;
    m_deadline = at;
    // A timeout lasts only until the deadline is changed, so close() can still wait after one; an
    // interruption is never reset.
    m_timedOut = false;
    // Each request moves the deadline a few times, mostly later. A later deadline is taken
    // up when the timer fires, which spares a cancelled wait per move; only an earlier one
    // sets the timer again.
    if (at < m_armedAt)
        arm(at);
}

void TlsSocket::arm(Clock::time_point at)
{
    m_armedAt = at;
    m_timer.expires_at(at); // cancels the wait for the later time
    // The weak pointer keeps a pending timer from prolonging the connection's life. A handler
    // already queued when the timer is set anew still runs without an error; its captured `at`
    // then differs from m_armedAt and it does nothing.
    m_timer.async_wait([weak = weak_from_this(), at](boost::system::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || self->m_armedAt != at)
            return;
        self->m_armedAt = Clock::time_point::max();
        if (self->m_deadline == Clock::time_point::max())
            return;
        // Armed for second 10 with the deadline since moved to second 30, the timer fires at 10,
        // ends nothing and is set for 30.
        if (Clock::now() < self->m_deadline) {
            self->arm(self->m_deadline);
            return;
        }
        self->m_timedOut = true;
        boost::system::error_code ignored;
        self->m_socket.cancel(ignored);
    });
}

void TlsSocket::interrupt()
{
    m_interrupted = true;
    boost::system::error_code ignored;
    m_socket.cancel(ignored);
}

asio::awaitable<void> TlsSocket::wait(asio::socket_base::wait_type type)
{
    if (m_interrupted)
        fail(asio::error::operation_aborted);
    // The clock is read as well because the timer's handler may not have run yet.
    if (m_timedOut || Clock::now() >= m_deadline)
        fail(asio::error::timed_out);
    auto [ec] = co_await m_socket.async_wait(type, asio::as_tuple(asio::use_awaitable));
    // The flags come before `ec`: a cancelled wait reports operation_aborted for a timeout too,
    // and only the flags tell the two apart.
    if (m_interrupted)
        fail(asio::error::operation_aborted);
    if (m_timedOut)
        fail(asio::error::timed_out);
    if (ec)
        throw boost::system::system_error(ec);
}

asio::awaitable<void> TlsSocket::waitAfter(int result, const char* what)
{
    // Must run on the thread of the failed call and before any suspension, since SSL_get_error
    // also looks at that thread's error queue.
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ: co_await wait(asio::socket_base::wait_read); break;
    case SSL_ERROR_WANT_WRITE: co_await wait(asio::socket_base::wait_write); break;
    default: ERR_clear_error(); throw std::runtime_error(what);
    }
}

asio::awaitable<void> TlsSocket::waitReadable()
{
    // Bytes OpenSSL has already taken from the socket no longer make it readable, so waiting for
    // the socket could stall.
    if (m_ssl && SSL_has_pending(m_ssl))
        co_return;
    co_await wait(asio::socket_base::wait_read);
}

asio::awaitable<void> TlsSocket::handshake()
{
    if (!m_ssl) {
        m_ssl = SSL_new(m_context.get());
        if (!m_ssl || SSL_set_fd(m_ssl, m_socket.native_handle()) != 1)
            throw std::runtime_error("cannot start TLS");
        m_context.reset(); // the session holds its own reference
    }
    for (;;) {
        ERR_clear_error();
        const int rc = SSL_accept(m_ssl);
        if (rc == 1)
            break;
        co_await waitAfter(rc, "TLS handshake failed");
    }
    m_handshakeDone = true;
}

asio::awaitable<std::size_t> TlsSocket::readInto(boost::beast::flat_buffer& buffer)
{
    for (;;) {
        // Taken anew after every wait: the coroutine may go on on another thread.
        thread_local std::array<char, 16 * 1024> scratch;
        // Cleared before each attempt, as a stale entry would make a mere wait look like a fatal
        // error.
        ERR_clear_error();
        const int n = SSL_read(m_ssl, scratch.data(), static_cast<int>(scratch.size()));
        if (n > 0) {
            const auto size = static_cast<std::size_t>(n);
            auto space = buffer.prepare(size);
            std::memcpy(space.data(), scratch.data(), size);
            buffer.commit(size);
            co_return size;
        }
        const int error = SSL_get_error(m_ssl, n);
        // close_notify, or the peer's end of the stream without it.
        if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL
            || (error == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
            ERR_clear_error();
            co_return 0;
        }
        co_await waitAfter(n, "TLS read failed");
    }
}

asio::awaitable<void> TlsSocket::write(std::string_view data)
{
    while (!data.empty()) {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)));
        if (n > 0) {
            // With partial writes enabled a call may return after one record: 40,000 bytes can go
            // as 16,384, 16,384 and 7,232. After a wait `data` is unchanged, as OpenSSL requires
            // for the repeated call.
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        co_await waitAfter(n, "TLS write failed");
    }
}

asio::awaitable<void> TlsSocket::close(std::chrono::milliseconds linger)
{
    boost::system::error_code ignored;
    if (m_ssl && m_handshakeDone && !m_interrupted) {
        // One attempt: the alert is small enough for the socket's buffer.
        ERR_clear_error();
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
    // What follows reads the socket itself: the TLS state goes now, not after the linger.
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    m_socket.shutdown(asio::socket_base::shutdown_send, ignored);
    setDeadline(Clock::now() + linger);
    std::array<char, 4096> sink;
    try {
        // Stops after 1 MiB, for example 256 full reads of 4,096 bytes, so a client that keeps
        // sending cannot use up the whole linger.
        for (std::size_t dropped = 0; dropped < (1u << 20);) {
            co_await wait(asio::socket_base::wait_read);
            const std::size_t n = m_socket.read_some(asio::buffer(sink), ignored);
            if (ignored == asio::error::would_block || ignored == asio::error::try_again)
                continue;
            if (ignored || n == 0)
                break;
            dropped += n;
        }
    } catch (const std::exception&) {
        // The deadline or an interruption: close anyway.
    }
    // A timer still pending then finds no deadline and leaves the socket alone.
    setDeadline(Clock::time_point::max());
    m_socket.close(ignored);
}

} // namespace bserver
