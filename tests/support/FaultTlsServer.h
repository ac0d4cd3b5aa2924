#pragma once

#include "support/LoopbackListener.h"

#include <QString>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

class TestCertificate;

// An HTTPS endpoint on 127.0.0.1 that misbehaves on purpose: it answers with any status and
// body, never answers, resets the connection in the middle of its answer, trickles its answer
// one byte a second, or presents a certificate of the caller's choice. Each connection runs
// on a thread of its own, so requests in flight at once each get their fault.
class FaultTlsServer {
public:
    enum class Fault {
        Answer, // the status and body below
        Silent, // reads the request, then says nothing until the client gives up
        ResetMidAnswer, // sends the head and half the body, then a TCP reset
        Trickle, // sends the answer one byte a second
    };
    struct Behaviour {
        Fault fault = Fault::Answer;
        int status = 200;
        std::string body = "{}";
        std::string contentType = "application/json; charset=UTF-8";
        const TestCertificate* certificate = nullptr; // nullptr: the trusted test certificate
    };

    FaultTlsServer();
    ~FaultTlsServer();
    FaultTlsServer(const FaultTlsServer&) = delete;
    FaultTlsServer& operator=(const FaultTlsServer&) = delete;

    void setBehaviour(const Behaviour& behaviour);
    int port() const { return m_listener.port(); }
    QString hostAndPort() const;
    // Points Api here and trusts the test certificate and the one for another host.
    void useForApi() const;
    // Requests read whole so far.
    int requestCount() const { return m_requests; }

private:
    void serve();
    void handle(int client, Behaviour behaviour);

    LoopbackListener m_listener;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_requests { 0 };
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    Behaviour m_behaviour;
    std::list<std::thread> m_connections;
};
