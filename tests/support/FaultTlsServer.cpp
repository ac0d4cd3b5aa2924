/*
 * Serves scripted HTTPS answers on loopback. One thread accepts connections and gives each its own
 * thread with a copy of the current behaviour; that thread does the handshake, reads one request
 * and plays the fault. m_mutex guards the behaviour shared with the test, and m_stop tells the
 * loops to end.
 */
#include "support/FaultTlsServer.h"

#include "support/TestCertificate.h"

#include "core/Api/Api.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

// A status not listed still goes out with its own number, only with a general phrase.
const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Reads one request (head and Content-Length body); false when the client went away first.
bool readRequest(SSL* ssl)
{
    std::string data;
    char buffer[4096];
    // npos means the end of the head has not been seen, so the loop keeps reading until the real
    // length is known.
    std::size_t expected = std::string::npos;
    while (data.size() < expected) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos && expected == std::string::npos) {
            std::size_t length = 0;
            std::string lower = data.substr(0, end);
            // Header names ignore case, so the search runs on a lower-case copy.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The newline ties the name to the start of a line, and 16 is the length of the text
            // searched for. Without the header the length stays 0.
            if (auto at = lower.find("\ncontent-length:"); at != std::string::npos)
                length = std::strtoul(lower.c_str() + at + 16, nullptr, 10);
            // A head of 100 bytes with a body of 20 needs 100 + 4 + 20 = 124 bytes, the 4 being
            // the blank line's.
            expected = end + 4 + length;
        }
    }
    return true;
}

} // namespace

FaultTlsServer::FaultTlsServer()
    : m_listener(64)
{
    // Started here and not in the initialiser list: m_mutex, m_behaviour and m_connections are
    // declared after m_acceptor and would not exist yet.
    m_acceptor = std::thread([this] { serve(); });
}

FaultTlsServer::~FaultTlsServer()
{
    m_stop = true;
    // The acceptor ends first, so m_connections no longer grows while it is walked.
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
}

void FaultTlsServer::setBehaviour(const Behaviour& behaviour)
{
    // Reaches only connections whose copy is still to be made in serve(); those already being
    // handled keep theirs.
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

QString FaultTlsServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_listener.port()); }

void FaultTlsServer::useForApi() const
{
    Api::setServerHost(hostAndPort());
    Api::addTrustedCertificates(TestCertificate::shared().qtCertificates());
    Api::addTrustedCertificates(TestCertificate::otherHost().qtCertificates());
}

void FaultTlsServer::serve()
{
    for (int client; (client = m_listener.accept(m_stop)) >= 0;) {
        Behaviour behaviour;
        {
            std::lock_guard lock(m_mutex);
            behaviour = m_behaviour;
        }
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, client, behaviour] { handle(client, behaviour); });
    }
}

void FaultTlsServer::handle(int client, Behaviour behaviour)
{
    const TestCertificate& cert = behaviour.certificate ? *behaviour.certificate : TestCertificate::shared();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert.certificate());
    SSL_CTX_use_PrivateKey(ctx, cert.privateKey());
    // A short receive timeout makes SSL_accept return every 100 ms, so the loop below can look at
    // m_stop and the deadline.
    timeval timeout { 0, 100'000 };
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, client);

    // Handshake and request, retried on the short socket timeout until the client or the
    // test gives up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool accepted = false;
    while (!accepted && !m_stop && std::chrono::steady_clock::now() < giveUp) {
        const int r = SSL_accept(ssl);
        if (r == 1)
            accepted = true;
        else if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ && errno != EAGAIN)
            break;
    }
    timeval longer { 10, 0 };
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &longer, sizeof longer);
    if (accepted && readRequest(ssl)) {
        // Counted before the fault is played, so requests left unanswered or cut off count too.
        ++m_requests;
        // Ends right after the Content-Length name, so each fault can append the length it wants
        // to announce.
        const std::string head = "HTTP/1.1 " + std::to_string(behaviour.status) + " " + reason(behaviour.status)
            + "\r\nContent-Type: " + behaviour.contentType + "\r\nConnection: close\r\nContent-Length: ";
        const std::string& body = behaviour.body;
        switch (behaviour.fault) {
        case Fault::Answer: {
            const std::string answer = head + std::to_string(body.size()) + "\r\n\r\n" + body;
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl);
            break;
        }
        case Fault::Silent: {
            // Until the client hangs up or the server stops.
            char byte;
            // Reads wait 50 ms at most, so a stop is noticed soon; bytes the client still sends
            // are dropped.
            timeval slice { 0, 50'000 };
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
            while (!m_stop) {
                const int n = SSL_read(ssl, &byte, 1);
                if (n <= 0 && SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ && errno != EAGAIN)
                    break;
            }
            break;
        }
        case Fault::ResetMidAnswer: {
            // Announces 100 bytes more than the body has and sends half of it: the default {} is
            // announced as 102 bytes and one is sent, so the client cannot take the answer as
            // whole.
            const std::string answer
                = head + std::to_string(body.size() + 100) + "\r\n\r\n" + body.substr(0, body.size() / 2);
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            // Gives the partial answer time to arrive, since a reset can discard data still on its
            // way.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Lingering on with a time of zero makes close() send a reset instead of an orderly
            // end.
            linger reset { 1, 0 };
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        case Fault::Trickle: {
            const std::string answer = head + std::to_string(body.size()) + "\r\n\r\n" + body;
            for (char c : answer) {
                if (m_stop || SSL_write(ssl, &c, 1) != 1)
                    break;
                // 20 waits of 50 ms make the second between bytes, in slices so that a stop cuts
                // it short.
                for (int i = 0; i < 20 && !m_stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            break;
        }
        }
    }
    // SSL_set_fd leaves the socket with the caller, so freeing the SSL object does not close it;
    // that takes the close() below.
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
    ::close(client);
}
