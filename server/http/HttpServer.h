#pragma once

#include "http/HttpServerConfig.h"
#include "http/TeamEndpoints.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bserver {

class ConnectionLimits;
class MemoryBudget;
class RateLimiter;
class RequestLog;
class Router;

// The HTTPS front of the team server: a few I/O threads (Boost.Asio) accept connections,
// shake hands and read requests (Boost.Beast's parser) as coroutines, so a waiting
// connection holds no thread; the storage work of each request runs on a pool of its own.
// Routes the endpoints to a TeamService, answers unknown paths with 404 and wrong methods
// with 405, and logs one line per request.
class HttpServer {
public:
    HttpServer(TeamService& service, HttpServerConfig config);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Loads the certificate, binds and starts serving on threads of its own; connections are
    // accepted from the moment this returns. Throws std::runtime_error when it cannot.
    void start();
    // Loads the certificate and key files again for new connections; connections under way
    // keep theirs. Throws std::runtime_error, keeping the old ones, when they cannot be loaded.
    void reloadCertificate();
    // Stops serving: takes no new connection or request, lets the requests under way be
    // answered for up to stopGrace, then ends every connection and joins the threads. Safe to
    // call more than once.
    void stop();
    // Blocks until the server stops (by stop() from another thread).
    void wait();

    int port() const { return m_port; }
    bool isRunning() const;
    // Connections held at this moment.
    std::size_t connectionCount() const;

private:
    struct Runtime;

    TeamEndpoints m_endpoints;
    HttpServerConfig m_config;
    std::unique_ptr<RequestLog> m_log;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ConnectionLimits> m_limits;
    std::unique_ptr<MemoryBudget> m_budget;
    std::unique_ptr<RateLimiter> m_connectionRate;
    std::unique_ptr<RateLimiter> m_handshakeRate;
    std::unique_ptr<Runtime> m_runtime;
    int m_port = 0;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stopped;
    bool m_running = false;
};

} // namespace bserver
