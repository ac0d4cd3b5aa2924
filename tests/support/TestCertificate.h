#pragma once

#include <QList>
#include <QSslCertificate>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

// A self-signed certificate for localhost and 127.0.0.1, made once per test process.
// Clients trust it through addTrustedCertificates() or the PEM file at pemPath().
class TestCertificate {
public:
    static const TestCertificate& shared();
    // Another certificate for the same names that nobody is told to trust.
    static const TestCertificate& untrusted();
    // A certificate for the name "other.example" only; trusting it still fails the name check
    // for localhost and 127.0.0.1.
    static const TestCertificate& otherHost();

    X509* certificate() const { return m_cert; }
    EVP_PKEY* privateKey() const { return m_key; }
    const std::string& certificatePem() const { return m_certPem; }
    const std::string& privateKeyPem() const { return m_keyPem; }
    // A PEM file holding the certificate (for BENCHLY_CA_BUNDLE).
    const std::string& pemPath() const { return m_pemPath; }
    QList<QSslCertificate> qtCertificates() const;

    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

private:
    TestCertificate(const char* tag, const char* commonName = "localhost",
                    const char* altNames = "DNS:localhost,IP:127.0.0.1");

    X509* m_cert = nullptr;
    EVP_PKEY* m_key = nullptr;
    std::string m_certPem;
    std::string m_keyPem;
    std::string m_pemPath;
};
