#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace bserver {

// The server's TLS settings: TLS 1.2 and 1.3 only; with TLS 1.2 only forward-secret AEAD
// suites (ECDHE with AES-GCM or ChaCha20-Poly1305), TLS 1.3's own suites all being AEAD; no
// TLS compression, no renegotiation, the server's order of suites. Buffers of idle
// connections are given back, so an idle connection holds little memory.
class TlsContext {
public:
    // The TLS 1.2 suites offered, in OpenSSL's notation.
    static const char* tls12Ciphers();

    // Loads the certificate chain and its private key (PEM). Throws std::runtime_error when
    // either cannot be loaded or they do not belong together.
    static std::shared_ptr<ssl_ctx_st> create(const std::string& certFile, const std::string& keyFile);
};

} // namespace bserver
