#pragma once

#include <httplib.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A real HTTPS server on 127.0.0.1 (any free port) with the process's TestCertificate,
// running on its own thread. Register handlers on http() and call start(); the destructor
// always stops the server and joins its thread.
class TlsTestServer {
public:
    struct Request {
        std::string method;
        std::string path; // decoded, as routed
        httplib::Headers headers;
        std::string body;
    };

    explicit TlsTestServer(bool trustedCertificate = true);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    httplib::SSLServer& http() { return *m_server; }

    // Binds, starts the thread and returns once the server accepts connections.
    void start();
    void stop();

    int port() const { return m_port; }
    QString hostAndPort() const;
    // Points Api at this server and makes it trust the test certificate.
    void useForApi() const;

    // For slow handlers: waits for `duration`, or less when the server is being stopped.
    void sleepUnlessStopped(std::chrono::milliseconds duration);

    // Every request received so far, in arrival order.
    std::vector<Request> requests() const;
    Request lastRequest() const;

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopRequested = false;
    std::vector<Request> m_requests;
    std::map<const httplib::Request*, std::size_t> m_pending;
};
