/*
 * Makes self-signed P-256 certificates in memory and offers each as OpenSSL objects, PEM text, a
 * PEM file and Qt certificates. The three static accessors each build their instance on first use
 * and keep it until the process ends. The constructor fills in the fields, signs, exports the PEM
 * texts and then writes the certificate's file into a folder named after the process id. A failure
 * in a checked step throws std::runtime_error.
 */
#include "support/TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject because it signs itself. The "hash"
    // extension value needs this context to reach the public key.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the local extension is freed afterwards.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

template <typename Write> std::string toPem(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    check(write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, so the text is copied into a string before the
    // BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

const TestCertificate& TestCertificate::shared()
{
    static const TestCertificate instance("trusted");
    return instance;
}

const TestCertificate& TestCertificate::untrusted()
{
    static const TestCertificate instance("untrusted");
    return instance;
}

const TestCertificate& TestCertificate::otherHost()
{
    static const TestCertificate instance("other-host", "other.example", "DNS:other.example");
    return instance;
}

TestCertificate::TestCertificate(const char* tag, const char* commonName, const char* altNames)
{
    m_key = EVP_EC_gen("P-256");
    check(m_key != nullptr, "key");

    m_cert = X509_new();
    check(m_cert != nullptr, "certificate");
    // X.509 versions count from zero: 2 means version 3, which extensions require.
    X509_set_version(m_cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m_cert), static_cast<long>(::getpid()));
    // Valid from an hour ago, which tolerates small clock differences, until two days (172800
    // seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(m_cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(m_cert), 2 * 24 * 3600);
    // The key must be set before the extensions, as the subject key identifier is computed from
    // it.
    X509_set_pubkey(m_cert, m_key);
    X509_NAME* name = X509_get_subject_name(m_cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(m_cert, name);
    addExtension(m_cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_cert, NID_subject_key_identifier, "hash");
    addExtension(m_cert, NID_ext_key_usage, "serverAuth");
    addExtension(m_cert, NID_subject_alt_name, altNames);
    // Signing comes after every field and extension, since the signature covers them all.
    // X509_sign returns the signature's size, so success is any positive number.
    check(X509_sign(m_cert, m_key, EVP_sha256()) > 0, "signature");

    m_certPem = toPem([this](BIO* bio) { return PEM_write_bio_X509(bio, m_cert); });
    m_keyPem = toPem(
        [this](BIO* bio) { return PEM_write_bio_PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr); });

    const auto dir = std::filesystem::temp_directory_path() / ("benchly-test-cert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The tag keeps the files of the different certificates apart within the one folder.
    m_pemPath = (dir / (std::string(tag) + ".pem")).string();
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // path is handed out.
    std::ofstream(m_pemPath, std::ios::binary | std::ios::trunc) << m_certPem;
    // The directory is removed when the process ends.
    static const struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup()
        {
            // The overload with an error code does not throw on a failed removal, which matters in
            // a destructor at process exit.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } cleanup { dir };
}

QList<QSslCertificate> TestCertificate::qtCertificates() const
{
    return QSslCertificate::fromData(QByteArray::fromStdString(m_certPem), QSsl::Pem);
}
