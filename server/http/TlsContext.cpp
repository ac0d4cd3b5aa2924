/*
 * Builds the OpenSSL context for the server's sessions: create() fixes the protocol rules, then
 * loads the suites, chain and key in one chain of checks. Any failure ends in an exception, so a
 * caller never gets a half-configured context.
 */
#include "http/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace bserver {

const char* TlsContext::tls12Ciphers()
{
    return "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
           "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
           "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
}

std::shared_ptr<ssl_ctx_st> TlsContext::create(const std::string& certFile, const std::string& keyFile)
{
    // SSL_CTX_free is the deleter, so the throws below release the context too.
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!ctx)
        throw std::runtime_error("cannot create a TLS context");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE);
    // The order counts: the last check compares the key with the certificate loaded before it.
    const bool loaded = SSL_CTX_set_cipher_list(ctx.get(), tls12Ciphers()) == 1
        && SSL_CTX_use_certificate_chain_file(ctx.get(), certFile.c_str()) == 1
        && SSL_CTX_use_PrivateKey_file(ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) == 1
        && SSL_CTX_check_private_key(ctx.get()) == 1;
    // The error queue belongs to the thread; entries left here could mislead a later
    // SSL_get_error.
    ERR_clear_error();
    if (!loaded)
        throw std::runtime_error("cannot load the TLS certificate " + certFile + " with key " + keyFile);
    return ctx;
}

} // namespace bserver
