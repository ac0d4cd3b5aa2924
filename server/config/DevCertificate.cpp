#include "config/DevCertificate.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace bserver {

namespace {

namespace fs = std::filesystem;

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

constexpr long kValidDays = 825;
constexpr const char* kNameConstraints = "critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255,"
                                         "permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
// A certificate that ends within this many seconds is made anew.
constexpr long kRenewBeforeSeconds = 7L * 24 * 60 * 60;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("dev certificate: " + what); }

KeyPtr makeKey()
{
    KeyContextPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) != 1
        || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        fail("cannot make a key");
    return KeyPtr(raw);
}

void addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
        fail("cannot add an extension");
}

// Whether both values of the certificate's P-256 ECDSA signature take all 32 bytes.
bool hasFullWidthSignature(const X509* cert)
{
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, cert);
    if (!signature)
        return false;
    const unsigned char* der = ASN1_STRING_get0_data(signature);
    std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>> values(
        d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)));
    if (!values)
        return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(values.get(), &r, &s);
    return BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
}

CertPtr makeCertificate(EVP_PKEY* key)
{
    CertPtr cert(X509_new());
    if (!cert)
        fail("out of memory");
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        fail("no randomness");
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24L * 60 * 60);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("benchly-server dev"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    // A CA only so that a client may take this file as its trust anchor; it may sign no
    // certificate below it (pathlen 0) and none for other names than its own.
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), NID_name_constraints, kNameConstraints);
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    // Some verifiers (wine's crypt32, which the Windows board's tests run on) misread an ECDSA
    // signature whose r or s is shorter than the curve's 32 bytes, and then refuse every
    // handshake with the certificate. The nonce is random, so signing again gives full-width
    // values after a try or two.
    for (int attempt = 0;; ++attempt) {
        if (X509_sign(cert.get(), key, EVP_sha256()) == 0)
            fail("cannot sign");
        if (hasFullWidthSignature(cert.get()) || attempt == 64)
            return cert;
    }
}

// Writes through a temporary file in the same folder and renames it into place, so a
// reader never sees half a file.
template <typename Write> void writeFileAtomically(const fs::path& path, mode_t mode, Write&& write)
{
    fs::path tmp = path;
    tmp += ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        fail("cannot write " + tmp.string());
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        fail("cannot write " + tmp.string());
    }
    bool ok = write(file);
    ok = std::fflush(file) == 0 && ::fsync(fd) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        fail("cannot write " + path.string());
    }
}

// True when both files exist, belong together and the certificate is not about to end.
bool reusable(const fs::path& certFile, const fs::path& keyFile)
{
    std::unique_ptr<FILE, int (*)(FILE*)> cf(std::fopen(certFile.c_str(), "r"), std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> kf(std::fopen(keyFile.c_str(), "r"), std::fclose);
    if (!cf || !kf)
        return false;
    CertPtr cert(PEM_read_X509(cf.get(), nullptr, nullptr, nullptr));
    KeyPtr key(PEM_read_PrivateKey(kf.get(), nullptr, nullptr, nullptr));
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1)
        return false;
    // Made before certificates carried name constraints: it could sign for any host.
    if (X509_get_ext_by_NID(cert.get(), NID_name_constraints, -1) < 0)
        return false;
    time_t limit = std::time(nullptr) + kRenewBeforeSeconds;
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &limit) > 0;
}

} // namespace

CertificateFiles ensureDevCertificate(const std::string& dir)
{
    fs::path folder(dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        fail("cannot create " + dir + ": " + ec.message());
    fs::path certFile = folder / "cert.pem";
    fs::path keyFile = folder / "key.pem";
    if (reusable(certFile, keyFile)) {
        // Whoever made or copied it, the key is its owner's alone.
        if (::chmod(keyFile.c_str(), 0600) != 0)
            fail("cannot make " + keyFile.string() + " readable by its owner only");
    } else {
        auto key = makeKey();
        auto cert = makeCertificate(key.get());
        writeFileAtomically(keyFile, 0600, [&](FILE* f) {
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        });
        writeFileAtomically(certFile, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
    }
    return { certFile.string(), keyFile.string() };
}

} // namespace bserver
