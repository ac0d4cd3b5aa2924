#pragma once

#include <httplib.h>

#include <chrono>

namespace bserver {

// An HTTPS server that hands handlers the "X-User-Hash" header exactly as the client sent
// it. The library percent-decodes every header value while parsing, which would turn an
// identity such as "ab%41..." into "abA..."; this server records the raw bytes of each
// request head on its own TLS stream and restores that header from them before routing.
// Connection handling (keep-alive count and timeouts, stop) follows the library's settings.
class TlsServer : public httplib::SSLServer {
public:
    using httplib::SSLServer::SSLServer;

    // Ends the connection once the answer being written on the calling thread is out. For
    // answers to requests that were not read whole: what follows on the stream would
    // otherwise be read as further requests.
    static void closeAfterAnswer();

    // How long a client may take over its TLS handshake, and over sending one request (head
    // and body) from its first byte. A client slower than this would hold a worker thread
    // for as long as it keeps sending a byte now and then; its connection ends instead.
    void setRequestLimit(std::chrono::milliseconds limit) { m_requestLimit = limit; }

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds m_requestLimit { 30'000 };
};

// Replaces the values of `name` in `req` with those written in the raw request head
// `head` (request line and header lines); nothing changes when the head lacks the header.
void restoreRawHeader(const std::string& head, const char* name, httplib::Request& req);

} // namespace bserver
