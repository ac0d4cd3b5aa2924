#pragma once

#include "http/ConnectionLimits.h"
#include "http/HttpAnswer.h"
#include "http/HttpRequest.h"
#include "http/HttpServerConfig.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ssl_ctx_st;

namespace bserver {

class AwaitedReads;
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
        ssl_ctx_st* tls;
        ConnectionLimits& limits;
        Router& router;
        RequestLog& log;
        boost::asio::thread_pool& storage;
        // Null when the storage has none.
        AwaitedReads* reads;
    };

    // Takes over an accepted socket (whose executor is a strand of its own): admits it
    // under the connection caps, or closes it at once, and serves it.
    static void start(boost::asio::ip::tcp::socket socket, Shared& shared);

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
    boost::beast::flat_buffer m_buffer;
};

} // namespace bserver
