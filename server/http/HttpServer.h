#pragma once

#include "http/RateLimiter.h"
#include "http/TeamEndpoints.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace bserver {

struct HttpServerConfig {
    std::string host = "127.0.0.1";
    // 0 picks a free port; port() tells which.
    int port = 8443;
    // PEM certificate (chain) and private key for TLS.
    std::string certFile;
    std::string keyFile;
    // Worker threads; each serves one connection at a time.
    int threads = 16;
    // Longest a client may take over its TLS handshake, and over sending one request.
    std::chrono::milliseconds requestLimit { 30'000 };
    // Requests one identity, and one address, may send at once, earned back evenly over a
    // minute; past that the answer is 429 with "Retry-After". A board refreshing every minute
    // sends two a minute, a person clicking a few more. 0: no limit.
    int identityRequestsPerMinute = 300;
    int addressRequestsPerMinute = 1200;
    // Users one address may create within an hour (earned back evenly). 0: no limit.
    int usersPerAddressPerHour = 30;
    // Receives one line per request; empty means standard error.
    std::function<void(const std::string&)> logSink;
};

// The HTTPS front of the team server: routes the endpoints to a TeamService, answers unknown
// paths with 404 and wrong methods with 405, and logs one line per request.
class HttpServer {
public:
    HttpServer(TeamService& service, HttpServerConfig config);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Loads the certificate, binds and starts serving on a thread of its own; connections are
    // accepted from the moment this returns. Throws std::runtime_error when it cannot.
    void start();
    // Stops serving and joins the thread. Safe to call more than once.
    void stop();
    // Blocks until the server stops (by stop() from another thread).
    void wait();

    int port() const { return m_port; }
    bool isRunning() const;

private:
    void setUpRoutes();
    void log(const std::string& line);

    TeamEndpoints m_endpoints;
    HttpServerConfig m_config;
    std::unique_ptr<httplib::SSLServer> m_server;
    RateLimiter m_identityLimit;
    RateLimiter m_addressLimit;
    RateLimiter m_userCreationLimit;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded { false };
    int m_port = 0;
};

} // namespace bserver
