// The certificate reloaded under running connections, and a stop that lets requests under way
// be answered.
#include "ServerFixture.h"

#include "config/DevCertificate.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;

class ReloadAndStopTest : public ServerFixture {
protected:
    httplib::Result get(httplib::SSLClient& client) { return client.Get("/api/version/app/last"); }

    void trust(httplib::SSLClient& client, const std::string& caFile)
    {
        client.set_ca_cert_path(caFile);
        client.enable_server_certificate_verification(true);
        client.set_keep_alive(true);
    }
};

TEST_F(ReloadAndStopTest, AReloadedCertificateServesNewConnectionsAndKeepsOpenOnes)
{
    const std::string oldCa = (m_dir.path() / "old-ca.pem").string();
    fs::copy_file(m_certFile, oldCa);
    httplib::SSLClient open("localhost", m_server->port());
    trust(open, oldCa);
    ASSERT_TRUE(get(open));

    // A new certificate and key in place of the old, as a renewal writes them.
    TempDir other;
    const auto renewed = bserver::ensureDevCertificate(other.path().string());
    fs::copy_file(renewed.certFile, m_certFile, fs::copy_options::overwrite_existing);
    fs::copy_file(renewed.keyFile, m_keyFile, fs::copy_options::overwrite_existing);
    m_server->reloadCertificate();

    auto again = get(open);
    ASSERT_TRUE(again) << "the open connection was dropped";
    EXPECT_EQ(again->status, 200);
    httplib::SSLClient fresh("localhost", m_server->port());
    trust(fresh, renewed.certFile);
    EXPECT_TRUE(get(fresh));
    httplib::SSLClient stale("localhost", m_server->port());
    trust(stale, oldCa);
    EXPECT_FALSE(get(stale)) << "new connections still get the old certificate";

    // Files that cannot be loaded leave the certificate in use.
    std::ofstream(m_keyFile, std::ios::trunc) << "garbage";
    EXPECT_THROW(m_server->reloadCertificate(), std::runtime_error);
    httplib::SSLClient after("localhost", m_server->port());
    trust(after, renewed.certFile);
    EXPECT_TRUE(get(after));
}

TEST_F(ReloadAndStopTest, StopAnswersTheRequestUnderWayAndTakesNoMore)
{
    // A request whose head came and whose body is still on its way when the server stops.
    int sock = connectTcp();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, sock);
    ASSERT_EQ(SSL_connect(ssl), 1);
    const std::string head = "POST /api/sync HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\n";
    ASSERT_EQ(SSL_write(ssl, head.data(), static_cast<int>(head.size())), static_cast<int>(head.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // An idle connection, waiting for its next request, is ended at once.
    httplib::SSLClient idle("localhost", m_server->port());
    idle.enable_server_certificate_verification(false);
    idle.set_keep_alive(true);
    ASSERT_TRUE(idle.Get("/api/version/app/last"));

    const auto started = std::chrono::steady_clock::now();
    auto stopped = std::async(std::launch::async, [this] { m_server->stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "did not wait";
    ASSERT_EQ(SSL_write(ssl, "null", 4), 4);
    std::string answer;
    char buffer[4096];
    for (int n = 0; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    stopped.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // Answered (401: no identity), and told the connection ends.
    EXPECT_EQ(answer.rfind("HTTP/1.1 401 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(sock);
}
