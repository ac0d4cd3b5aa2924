#pragma once

#include "http/ConnectionLimits.h"
#include "http/HttpAnswer.h"
#include "http/HttpRequest.h"
#include "http/HttpServerConfig.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

struct ssl_ctx_st;

namespace bserver {

class AwaitedReads;
class MemoryBudget;
class RateLimiter;
class RequestLog;
class Router;
class TlsSocket;

// One client connection: the TLS handshake, then requests one after another (HTTP/1.1
// keep-alive), each read under its deadlines, answered by the Router, with storage work run on
// the storage pool while the connection waits without holding a thread.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // What every connection of one server shares; outlives them all.
    struct Shared {
        const HttpServerConfig& config;
        // The certificate and key of new connections; replaced by a reload, while connections
        // that shook hands before keep the one they started with.
        std::atomic<std::shared_ptr<ssl_ctx_st>>& tls;
        ConnectionLimits& limits;
        Router& router;
        RequestLog& log;
        MemoryBudget& budget;
        // New connections, and TLS handshakes, per address key (AddressKey).
        RateLimiter& connectionRate;
        RateLimiter& handshakeRate;
        boost::asio::thread_pool& storage;
        // Null when the storage has none.
        AwaitedReads* reads;
        // Set when the server stops: no new connection or request is taken up.
        std::atomic<bool> stopping = false;
        // Requests whose head was read and whose answer is not sent yet.
        std::atomic<int> inFlight = 0;
    };

    // Takes over an accepted socket (whose executor is a strand of its own): admits it
    // under the connection caps, or closes it at once, and serves it.
    static void start(boost::asio::ip::tcp::socket socket, Shared& shared);

    // `address`: the peer's address key (AddressKey).
    Connection(boost::asio::ip::tcp::socket socket, Shared& shared, std::string address);
    ~Connection();

private:
    enum class Next {
        Serve,
        Close,
        Drop
    };

    boost::asio::awaitable<void> run();
    boost::asio::awaitable<Next> serveOne();
    boost::asio::awaitable<bool> fill();
    std::string_view bufferText() const;
    // Makes the budget of all requests in flight hold `bytes` for this connection; false,
    // holding what it held, when the budget has no room.
    bool hold(std::size_t bytes);
    // The answer of work tried on this thread without waiting for the storage; none when it
    // must run on the storage threads.
    boost::asio::awaitable<std::optional<HttpAnswer>>
    tryAwaited(const std::function<HttpAnswer(const HttpRequest&)>& work, const HttpRequest& request);
    boost::asio::awaitable<HttpAnswer> offload(std::function<HttpAnswer(const HttpRequest&)> work,
                                               const HttpRequest& request);
    boost::asio::awaitable<void> send(const HttpAnswer& answer, const HttpRequest* request, bool keepAlive);
    void setIdle(bool idle);

    Shared& m_shared;
    std::shared_ptr<TlsSocket> m_tls;
    std::string m_address;
    ConnectionLimits::Ticket m_ticket;
    // Bytes read and not yet parsed. A head is refused past 16 KiB and a line of chunked
    // framing past 16 KiB, and a read adds at most 16 KiB: this bound is never reached by a
    // request that is read on.
    boost::beast::flat_buffer m_buffer { 64 * 1024 };
    // What this connection holds of the budget.
    std::size_t m_held = 0;
};

} // namespace bserver
