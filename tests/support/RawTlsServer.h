#pragma once

#include "support/LoopbackListener.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A minimal HTTPS endpoint on 127.0.0.1 that keeps every request exactly as it came off
// the wire (request line, header lines in their order, body) and answers each with a
// fixed response. Used where the parsed form of a full server hides what was sent.
class RawTlsServer {
public:
    explicit RawTlsServer(std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                 "Content-Length: 4\r\nConnection: close\r\n\r\ntrue");
    ~RawTlsServer();
    RawTlsServer(const RawTlsServer&) = delete;
    RawTlsServer& operator=(const RawTlsServer&) = delete;

    int port() const { return m_listener.port(); }
    QString hostAndPort() const;
    void useForApi() const;

    std::vector<std::string> requests() const;

    // The request line and header lines of a raw request, without the line ends.
    static std::vector<std::string> headLines(const std::string& request);
    // The bytes after the blank line.
    static std::string body(const std::string& request);

private:
    void serve();
    void handle(int client);

    std::string m_response;
    LoopbackListener m_listener;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    void* m_ctx = nullptr; // SSL_CTX
};
