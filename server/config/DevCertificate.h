#pragma once

#include <string>

namespace bserver {

struct CertificateFiles {
    std::string certFile;
    std::string keyFile;
};

// Makes, or reuses when still valid, a self-signed certificate for localhost and 127.0.0.1
// in dir ("cert.pem", "key.pem"; the key readable by its owner only, also when it was there
// before). It is its own issuer and marked as a CA, so a client can take the certificate file
// as its trust anchor, but one that may sign nothing below it and for no other names
// (basic constraints with path length 0, name constraints: localhost, 127.0.0.1, ::1); a
// certificate without them is made anew.
CertificateFiles ensureDevCertificate(const std::string& dir);

} // namespace bserver
