/*
 * Serves TLS connections one after another on a background thread, storing the raw bytes of each
 * request and replying with the same prepared text. The constructor loads the shared test
 * certificate and starts serve(), which passes each accepted socket to handle(). The stored
 * requests are shared with the test's thread under m_mutex. The static helpers split such a stored
 * request into its head lines and its body.
 */
#include "support/RawTlsServer.h"

#include "support/TestCertificate.h"

#include "core/Api/Api.h"

#include <openssl/ssl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

RawTlsServer::RawTlsServer(std::string response)
    : m_response(std::move(response))
    , m_listener(8)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    const TestCertificate& cert = TestCertificate::shared();
    if (!ctx || SSL_CTX_use_certificate(ctx, cert.certificate()) != 1
        || SSL_CTX_use_PrivateKey(ctx, cert.privateKey()) != 1)
        throw std::runtime_error("RawTlsServer: TLS set-up failed");
    // m_ctx must be set before the thread starts, because handle() reads it without a lock.
    m_ctx = ctx;
    m_thread = std::thread([this] { serve(); });
}

RawTlsServer::~RawTlsServer()
{
    // The thread notices the flag between connections, so a join may have to wait for the current
    // client first. The context is freed after the join because handle() creates its sessions from
    // it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

QString RawTlsServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_listener.port()); }

void RawTlsServer::useForApi() const
{
    Api::setServerHost(hostAndPort());
    Api::addTrustedCertificates(TestCertificate::shared().qtCertificates());
}

std::vector<std::string> RawTlsServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void RawTlsServer::serve()
{
    for (int client; (client = m_listener.accept(m_stop)) >= 0;) {
        handle(client);
        ::close(client);
    }
}

void RawTlsServer::handle(int client)
{
    // A client that stops sending makes a read fail after five seconds, so it cannot hold the
    // thread, and with it the destructor, forever.
    timeval timeout { 5, 0 };
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        std::string data;
        char buffer[4096];
        // npos stands for "length not known yet" and keeps the loop reading until the head is
        // complete.
        size_t expected = std::string::npos;
        while (data.size() < expected) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            // On a closed connection, an error or a timeout, the part received so far is still
            // recorded and answered.
            if (n <= 0)
                break;
            data.append(buffer, static_cast<size_t>(n));
            const size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                size_t length = 0;
                for (const std::string& line : headLines(data)) {
                    const auto colon = line.find(':');
                    std::string name = line.substr(0, colon);
                    // Header names are case-insensitive, so "Content-Length" and "content-length"
                    // must both match.
                    for (char& c : name)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (colon != std::string::npos && name == "content-length")
                        length = std::strtoul(line.c_str() + colon + 1, nullptr, 10);
                }
                // The 4 is the blank-line separator. With the separator at offset 100 and a
                // Content-Length of 20, reading goes on until 124 bytes are there. Without that
                // header the request ends at the separator.
                expected = end + 4 + length;
            }
        }
        {
            // Stored before the answer goes out, so a test that has received the response finds
            // its request in requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(data);
        }
        SSL_write(ssl, m_response.data(), static_cast<int>(m_response.size()));
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

std::vector<std::string> RawTlsServer::headLines(const std::string& request)
{
    std::vector<std::string> lines;
    const size_t end = request.find("\r\n\r\n");
    // An incomplete head yields no lines at all.
    if (end == std::string::npos)
        return lines;
    size_t pos = 0;
    while (pos < end) {
        // The search cannot fail while pos is before end, because the separator itself starts with
        // a line end. For "GET / HTTP/1.1" and "Host: x", pos goes 0, 16, 25 while end is 23.
        const size_t next = request.find("\r\n", pos);
        lines.push_back(request.substr(pos, next - pos));
        pos = next + 2;
    }
    return lines;
}

std::string RawTlsServer::body(const std::string& request)
{
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}
