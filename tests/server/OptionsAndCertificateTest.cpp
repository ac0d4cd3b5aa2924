// The command line and the development certificate.
#include "ServerFixture.h"

#include "config/DevCertificate.h"
#include "config/ServerOptions.h"

#include <httplib.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using bserver::parseOptions;

namespace {

// Binary mode keeps the bytes as they are, so two reads can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The second argument of parseOptions is the version reported unless --version-app overrides it:
// "0.9.3" comes back at first, then "1.0.0". The first call still passes --dev-cert, because
// options without any certificate are refused.
TEST(ServerOptionsTest, DefaultsAndValues)
{
    auto o = parseOptions({ "--dev-cert", "/tmp/c" }, "0.9.3");
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 8443);
    EXPECT_EQ(o.versionApp, "0.9.3");
    EXPECT_EQ(o.dbFile, bserver::defaultDataDir() + "/benchly.sqlite");
    EXPECT_EQ(o.noConnectionAfterSeconds, 180);
    EXPECT_EQ(o.overtimeAfterSeconds, 8 * 3600);

    o = parseOptions({ "--listen", "0.0.0.0:9000", "--db", "/x/y.db", "--cert", "c.pem", "--key", "k.pem",
                       "--version-app", "1.0.0", "--no-connection-after", "60", "--overtime-after", "3600", "--threads",
                       "4" },
                     "0.9.3");
    EXPECT_EQ(o.host, "0.0.0.0");
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.dbFile, "/x/y.db");
    EXPECT_EQ(o.certFile, "c.pem");
    EXPECT_EQ(o.keyFile, "k.pem");
    EXPECT_EQ(o.versionApp, "1.0.0");
    EXPECT_EQ(o.noConnectionAfterSeconds, 60);
    EXPECT_EQ(o.overtimeAfterSeconds, 3600);
    EXPECT_EQ(o.threads, 4);
    // The brackets part the address's own colons from the one before the port, and they are not
    // kept: "[::1]:8443" gives the host "::1".
    EXPECT_EQ(parseOptions({ "--listen", "[::1]:8443", "--dev-cert", "d" }, "").host, "::1");
    EXPECT_TRUE(parseOptions({ "--help" }, "").help);
    EXPECT_TRUE(parseOptions({ "--version" }, "").version);
    // Asked for after other options, the version is still all that is done: no certificate needed.
    EXPECT_TRUE(parseOptions({ "--listen", "h:1", "--version" }, "").version);
    // Without --threads: by the database and the cores (0 when the count is unknown).
    EXPECT_EQ(bserver::storageThreads(false, 2), 2);
    // With false the count follows the cores but never drops below 2 here: 0 and 2 cores give 2, 8
    // cores give 8.
    EXPECT_EQ(bserver::storageThreads(false, 0), 2);
    EXPECT_EQ(bserver::storageThreads(false, 8), 8);
    // With true these values fit four threads per core and at least 8: 0 and 2 cores give 8, 8
    // cores give 32.
    EXPECT_EQ(bserver::storageThreads(true, 0), 8);
    EXPECT_EQ(bserver::storageThreads(true, 2), 8);
    EXPECT_EQ(bserver::storageThreads(true, 8), 32);
}

TEST(ServerOptionsTest, MistakesAreRefused)
{
    // Apart from the cases about the certificate itself, each carries a complete --dev-cert, so
    // that a missing certificate cannot be what makes it throw.
    const std::vector<std::vector<std::string>> bad = {
        {}, // no certificate at all
        { "--cert", "c.pem" }, // key missing
        { "--dev-cert" }, // value missing
        { "--dev-cert", "d", "--listen", "8443" }, // no host
        { "--dev-cert", "d", "--listen", "h:70000" }, // port out of range
        { "--dev-cert", "d", "--listen", "h:80x" },
        { "--dev-cert", "d", "--overtime-after", "0" },
        { "--dev-cert", "d", "--frobnicate" },
    };
    for (const auto& args : bad)
        EXPECT_THROW(parseOptions(args, "0.9.3"), std::invalid_argument) << ::testing::PrintToString(args);
}

// The PostgreSQL password comes from a file only this user's group may read, never from the
// command line.
TEST(ServerOptionsTest, TheDatabasePasswordIsReadFromAFileNoneElseReads)
{
    TempDir dir;
    EXPECT_EQ(parseOptions({ "--dev-cert", "d", "--db-password-file", "/p" }, "").dbPasswordFile, "/p");
    // The stream is a temporary, closed at the end of its statement, so the text is on file before
    // the mode changes. chmod sets the exact mode, which the umask would otherwise narrow when the
    // file is created.
    auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
        const std::string path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path;
    };
    EXPECT_EQ(bserver::readPasswordFile(write("plain", "s3cret\n", 0600)), "s3cret");
    // Only the first line counts, without its "\r\n", and reading by the group (0640) is accepted.
    EXPECT_EQ(bserver::readPasswordFile(write("crlf", "s3cret\r\nignored\n", 0640)), "s3cret");
    // Three ways to fail: others may read the file, its first line is empty though the file is
    // not, or there is no file.
    for (const auto& path :
         { write("everyone", "s3cret\n", 0644), write("empty", "\n", 0600), (dir.path() / "missing").string() })
        EXPECT_THROW(bserver::readPasswordFile(path), std::invalid_argument) << path;
}

TEST(DevCertificateTest, IsMadeOnceThenReusedWithAPrivateKey)
{
    TempDir dir;
    // Neither "nested" nor "cert" has been made by the test, so the call has to create the whole
    // path.
    auto first = bserver::ensureDevCertificate((dir.path() / "nested" / "cert").string());
    const auto cert = readAll(first.certFile);
    const auto key = readAll(first.keyFile);
    // readAll gives "" for a missing file, and two empty strings would pass the comparisons below;
    // this rules that out for the certificate.
    ASSERT_NE(cert.find("BEGIN CERTIFICATE"), std::string::npos);
    struct stat st { };
    ASSERT_EQ(stat(first.keyFile.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds: 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto second = bserver::ensureDevCertificate((dir.path() / "nested" / "cert").string());
    EXPECT_EQ(readAll(second.certFile), cert);
    EXPECT_EQ(readAll(second.keyFile), key);

    // A key left readable by others (copied, or made by hand) is made private again.
    ASSERT_EQ(chmod(first.keyFile.c_str(), 0644), 0);
    bserver::ensureDevCertificate((dir.path() / "nested" / "cert").string());
    ASSERT_EQ(stat(first.keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the mode is mended; a new key here would no longer match the certificate that clients
    // already trust.
    EXPECT_EQ(readAll(first.keyFile), key);

    // A damaged pair is replaced.
    std::ofstream(first.keyFile, std::ios::trunc) << "garbage";
    // Only the key was damaged, yet the certificate must change too, because it holds the public
    // half of the lost key.
    bserver::ensureDevCertificate((dir.path() / "nested" / "cert").string());
    EXPECT_NE(readAll(first.certFile), cert);
}

// Both values of every certificate's ECDSA signature take the curve's full 32 bytes: one in
// 128 random signatures has a shorter r or s, which some verifiers misread. 400 certificates
// without the re-signing hold such a signature with a probability of 96%.
TEST(DevCertificateTest, SignaturesHaveFullWidthValues)
{
    for (int i = 0; i < 400; ++i) {
        // A new folder each time makes a new certificate; in a shared one the first would be
        // reused 400 times.
        TempDir dir;
        auto files = bserver::ensureDevCertificate(dir.path().string());
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(files.certFile.c_str(), "r"), &std::fclose);
        ASSERT_TRUE(file);
        std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
        ASSERT_TRUE(cert);
        const ASN1_BIT_STRING* signature = nullptr;
        X509_get0_signature(&signature, nullptr, cert.get());
        // d2i_ECDSA_SIG moves the pointer it is given past what it has read, so it gets this local
        // one. The bytes still belong to cert, which must outlive their use.
        const unsigned char* der = ASN1_STRING_get0_data(signature);
        std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG*)> values(
            d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)), &ECDSA_SIG_free);
        ASSERT_TRUE(values);
        const BIGNUM* r = nullptr;
        const BIGNUM* s = nullptr;
        ECDSA_SIG_get0(values.get(), &r, &s);
        // BN_num_bytes leaves out leading zero bytes, so a value whose top byte is zero counts as
        // 31 or less and fails here.
        ASSERT_EQ(BN_num_bytes(r), 32) << "certificate " << i;
        ASSERT_EQ(BN_num_bytes(s), 32) << "certificate " << i;
    }
}

// The certificate is a CA so that clients may trust it as it is; its key must not be able to
// vouch for any other host.
TEST(DevCertificateTest, ItsKeyVouchesForItsOwnNamesOnly)
{
    TempDir dir;
    const auto files = bserver::ensureDevCertificate(dir.path().string());
    std::unique_ptr<FILE, int (*)(FILE*)> certIn(std::fopen(files.certFile.c_str(), "r"), &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> keyIn(std::fopen(files.keyFile.c_str(), "r"), &std::fclose);
    std::unique_ptr<X509, void (*)(X509*)> ca(PEM_read_X509(certIn.get(), nullptr, nullptr, nullptr), &X509_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> caKey(PEM_read_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr),
                                                         &EVP_PKEY_free);
    ASSERT_TRUE(ca && caKey);

    // Signs a certificate for altName with the development key and lets OpenSSL check it against
    // the development certificate as sole trust anchor. It returns the error code rather than yes
    // or no, so that a refusal over the name can be told from any other.
    auto verdictFor = [&](const char* altName) {
        std::unique_ptr<X509, void (*)(X509*)> leaf(X509_new(), &X509_free);
        // The field counts from zero, so 2 means X.509 version 3, the one that has extensions.
        X509_set_version(leaf.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(leaf.get()), 2);
        // Starting a minute ago keeps the leaf from being judged not yet valid when it is checked
        // at once.
        X509_gmtime_adj(X509_getm_notBefore(leaf.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(leaf.get()), 3600);
        X509_set_pubkey(leaf.get(), caKey.get());
        // The verifier finds the issuer by name, so this must equal the CA's subject.
        X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, ca.get(), leaf.get(), nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, altName);
        X509_add_ext(leaf.get(), san, -1);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_EXTENSION_free(san);
        // Signing comes last because the signature covers every field set above.
        X509_sign(leaf.get(), caKey.get(), EVP_sha256());
        std::unique_ptr<X509_STORE, void (*)(X509_STORE*)> store(X509_STORE_new(), &X509_STORE_free);
        X509_STORE_add_cert(store.get(), ca.get());
        std::unique_ptr<X509_STORE_CTX, void (*)(X509_STORE_CTX*)> check(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
        X509_STORE_CTX_init(check.get(), store.get(), leaf.get(), nullptr);
        X509_verify_cert(check.get());
        return X509_STORE_CTX_get_error(check.get());
    };
    // This success shows that chain, dates and signature hold, so the two refusals below are due
    // to the names alone.
    EXPECT_EQ(verdictFor("DNS:localhost"), X509_V_OK);
    EXPECT_EQ(verdictFor("DNS:example.com"), X509_V_ERR_PERMITTED_VIOLATION);
    // Name constraints bind only the kinds of name they list, so a limit on DNS names would not
    // stop an address; hence a case of its own.
    EXPECT_EQ(verdictFor("IP:10.0.0.1"), X509_V_ERR_PERMITTED_VIOLATION);
}

using DevCertificateServerTest = ServerFixture;

TEST_F(DevCertificateServerTest, TrustedForLocalhostAndLoopbackAddressOnly)
{
    // The host is both where the client connects and the name it checks, so the certificate has to
    // cover a DNS name and an IP address.
    for (const char* host : { "localhost", "127.0.0.1" }) {
        httplib::SSLClient client(host, m_server->port());
        client.set_ca_cert_path(m_certFile);
        client.enable_server_certificate_verification(true);
        auto result = client.Get("/api/version/app/last");
        ASSERT_TRUE(result) << host << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
    }
    // Without the certificate as trust anchor the connection is refused.
    httplib::SSLClient untrusting("localhost", m_server->port());
    // The key file takes the certificate's place here, so the client is not given the anchor that
    // made the requests above succeed.
    untrusting.set_ca_cert_path(m_keyFile);
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/api/version/app/last"));
}
