#pragma once

#include "core/TeamService.h"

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
    std::chrono::milliseconds requestLimit{30'000};
    // Receives one line per request; empty means standard error.
    std::function<void(const std::string &)> logSink;
};

// The HTTPS front of the team server: routes the endpoints to a TeamService, answers unknown
// paths with 404 and wrong methods with 405, and logs one line per request.
class HttpServer {
public:
    HttpServer(TeamService &service, HttpServerConfig config);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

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
    void log(const std::string &line);

    TeamService &m_service;
    HttpServerConfig m_config;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded{false};
    int m_port = 0;
};

} // namespace bserver
