/*
 * Runs the server under test inside the test process and talks to it over real TLS on loopback. A
 * restart builds a storage, a service on that storage and a server on that service, and teardown
 * takes them down the other way round. Tests reach the server through send, which the user, team
 * and sync helpers build on, or through sendRaw, which returns the HTTP text as it came. The clock
 * value and the log are shared with the running server, the first as an atomic, the second under a
 * mutex.
 */
#include "ServerFixture.h"

#include "PostgresCluster.h"

#include "config/DevCertificate.h"
#include "service/Identity.h"
#include "storage/PostgresReads.h"
#include "storage/PostgresStorage.h"
#include "storage/SqliteStorage.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

TempDir::TempDir()
{
    m_path = fs::temp_directory_path() / ("benchly-server-test-" + bserver::randomToken(12));
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the whole test process.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

bserver::ServiceSettings ServerFixture::settings() const
{
    bserver::ServiceSettings s;
    s.versionApp = "1.2.3";
    return s;
}

bool ServerFixture::onPostgres()
{
    const char* database = std::getenv("BENCHLY_TEST_DATABASE");
    return database && std::string(database) == "postgres";
}

void ServerFixture::SetUp()
{
    auto files = bserver::ensureDevCertificate((m_dir.path() / "cert").string());
    m_certFile = files.certFile;
    m_keyFile = files.keyFile;
    m_dbFile = m_dir.path() / "benchly.sqlite";
    if (usesPostgres()) {
        std::string why;
        if (auto* cluster = PostgresCluster::shared(&why)) {
            m_postgresUri = cluster->createDatabase();
        } else {
            // The suites' own SetUp goes on after this one returns and talks to the server,
            // so the server still starts (on SQLite); the skip keeps the test's body from running.
            [&] { GTEST_SKIP() << why; }();
        }
    }
    // Reached after a skip too, because GTEST_SKIP returns only from the lambda around it; the URI
    // is then still empty, so restart takes SQLite.
    restart();
}

void ServerFixture::TearDown()
{
    // The server uses the service and the service uses the storage, so they go in that order.
    // Leaving it to the member destructors would destroy m_log and its mutex before the server
    // whose log sink writes to them.
    m_server.reset();
    m_service.reset();
    m_storage.reset();
}

void ServerFixture::restart(std::optional<bserver::ServiceSettings> s)
{
    m_server.reset();
    m_service.reset();
    m_storage.reset();
    bserver::PostgresStorage* postgres = nullptr;
    if (!m_postgresUri.empty()) {
        auto storage = std::make_unique<bserver::PostgresStorage>(m_postgresUri);
        postgres = storage.get();
        m_storage = std::move(storage);
    } else {
        m_storage = std::make_unique<bserver::SqliteStorage>(m_dbFile.string());
    }
    // settings() is virtual, so a suite's override, such as shorter limits, applies whenever the
    // caller passes nothing.
    auto serviceSettings = s ? *s : settings();
    // Set last so that settings passed by the caller also follow m_now, which advance() moves.
    serviceSettings.clock = [this] { return m_now.load(); };
    m_service = std::make_unique<bserver::TeamService>(*m_storage, serviceSettings);
    bserver::HttpServerConfig config;
    config.host = "127.0.0.1";
    config.port = 0;
    config.certFile = m_certFile;
    config.keyFile = m_keyFile;
    config.threads = 4;
    // The limits are read from the members here, so a test that changes one must call restart()
    // for it to take effect.
    config.requestLimit = m_requestLimit;
    config.identityRequestsPerMinute = m_identityPerMinute;
    config.addressRequestsPerMinute = m_addressPerMinute;
    config.usersPerAddressPerHour = m_usersPerHour;
    config.connectionsPerAddressPerMinute = m_connectionsPerMinute;
    config.handshakesPerAddressPerMinute = m_handshakesPerMinute;
    config.requestMemory = m_requestMemory;
    config.logSink = [this](const std::string& line) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(line);
    };
    if (postgres) {
        config.awaitedReads = [postgres](const auto& io, const auto& blocking, int lanes) {
            return std::make_unique<bserver::PostgresReads>(*postgres, io, blocking, lanes);
        };
    }
    m_server = std::make_unique<bserver::HttpServer>(*m_service, config);
    m_server->start();
    // Up to 2000 sleeps of 1 ms, so a server that does not come up costs at least 2 s before the
    // assertion fails.
    for (int i = 0; i < 2000 && !m_server->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_server->isRunning());
}

Answer ServerFixture::send(const std::string& method, const std::string& path,
                           const std::optional<std::string>& identity, const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& extraHeaders)
{
    httplib::SSLClient client("localhost", m_server->port());
    client.set_ca_cert_path(m_certFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(5));
    // Paths are sent exactly as the tests write them (already percent-encoded where needed).
    client.set_url_encode(false);
    httplib::Headers headers { { "X-Error", "true" } };
    if (identity)
        headers.emplace("X-User-Hash", *identity);
    // Headers is a multimap, so an extra header with a name already present is sent as a second
    // one, not as a replacement.
    for (const auto& [name, value] : extraHeaders)
        headers.emplace(name, value);
    const std::string type = "application/json; charset=UTF-8";
    httplib::Result result = method == "GET" ? client.Get(path, headers)
        : method == "POST"                   ? client.Post(path, headers, body, type.c_str())
        : method == "PUT"                    ? client.Put(path, headers, body, type.c_str())
        : method == "DELETE"                 ? client.Delete(path, headers, body, type.c_str())
                                             : client.Patch(path, headers, body, type.c_str());
    // Without an answer the test is marked failed but goes on with status 0 and an empty body, on
    // which Answer::json() would throw.
    if (!result) {
        ADD_FAILURE() << method << " " << path << " failed: " << httplib::to_string(result.error());
        return {};
    }
    Answer answer { result->status, result->body, result->get_header_value("Content-Type"),
                    result->get_header_value("Retry-After") };
    // These checks fit the JSON API only; HTML pages have to be fetched with sendRaw.
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8") << method << " " << path;
    EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store") << method << " " << path;
    EXPECT_FALSE(json::parse(answer.body, nullptr, false).is_discarded()) << method << " " << path;
    return answer;
}

// The caller owns the descriptor and must close it; a failed connect is recorded as a test
// failure, but the descriptor is still returned.
int ServerFixture::connectTcp()
{
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_server->port()));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    timeval timeout { 5, 0 };
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return sock;
}

std::string ServerFixture::sendRaw(const std::string& bytes, std::size_t piece, std::chrono::milliseconds pause)
{
    int sock = connectTcp();
    std::string answer;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx, m_certFile.c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(ctx);
    if (SSL_set_fd(ssl, sock) == 1 && SSL_set_tlsext_host_name(ssl, "localhost") == 1 && SSL_connect(ssl) == 1) {
        // With 10 bytes and a piece of 4 the writes are 4, 4 and 2 bytes; a piece of 0 sends
        // everything at once.
        const std::size_t step = piece ? piece : bytes.size();
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            const int n = static_cast<int>(std::min(step, bytes.size() - at));
            // A failed write ends only the sending; the loop below still collects what the server
            // answered before it hung up.
            if (SSL_write(ssl, bytes.data() + at, n) != n)
                break;
            std::this_thread::sleep_for(pause);
        }
        char buffer[4096];
        int n = 0;
        // Closing, an error and the socket's receive timeout all end the loop alike, leaving what
        // arrived so far.
        while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<std::size_t>(n));
    } else {
        ADD_FAILURE() << "TLS handshake failed";
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(sock);
    return answer;
}

std::string ServerFixture::pathSegment(const std::string& text)
{
    static const std::string kept = "-._~!$&'()*+,;=:@";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for "%", two digits and the terminating null: a space becomes "%20", "/"
            // becomes "%2F" and "%" itself "%25".
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

std::string ServerFixture::newUser(const std::string& name)
{
    // Identities as boards make them may hold characters such as "^" and "%".
    std::string identity = "u" + std::to_string(++m_userCounter) + "^%" + bserver::randomToken(30);
    auto answer = send("POST", "/api/user", identity, json { { "name", name }, { "image_url", "" } }.dump());
    EXPECT_EQ(answer.status, 201) << answer.body << " for " << identity;
    return identity;
}

std::string ServerFixture::newTeam(const std::string& identity, const std::string& name)
{
    auto answer = send("POST", "/api/team", identity, json { { "name", name } }.dump());
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.json().value("teamHash", "");
}

void ServerFixture::join(const std::string& identity, const std::string& teamHash)
{
    auto answer = send("POST", "/api/team/" + teamHash + "/user", identity);
    ASSERT_EQ(answer.status, 200) << answer.body;
}

json ServerFixture::sync(const std::string& identity, const json& statusMap)
{
    // The map travels as JSON text inside the JSON body, hence the inner dump: the default map is
    // sent as {"status_map":"{}"}.
    auto answer = send("POST", "/api/sync", identity, json { { "status_map", statusMap.dump() } }.dump());
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.status == 200 ? answer.json() : json::array();
}

json ServerFixture::listOf(const json& syncAnswer, const std::string& teamHash)
{
    for (const auto& element : syncAnswer) {
        if (element["team"]["teamHash"] == teamHash)
            return element["list"];
    }
    // Null when the team is missing; memberOf then iterates zero times and returns null as well.
    return json();
}

json ServerFixture::memberOf(const json& syncAnswer, const std::string& teamHash, const std::string& hash)
{
    for (const auto& member : listOf(syncAnswer, teamHash)) {
        if (member["hash"] == hash)
            return member;
    }
    return json();
}

std::string ServerFixture::publicIdOf(const std::string& viewer, const std::string& teamHash, const std::string& name)
{
    // Runs a real sync as `viewer` and takes the first member with that name, so names looked up
    // this way should be unique in the team.
    for (const auto& member : listOf(sync(viewer), teamHash)) {
        if (member["name"] == name)
            return member["hash"];
    }
    ADD_FAILURE() << "no member named " << name;
    return {};
}

std::vector<std::string> ServerFixture::logLines()
{
    std::lock_guard lock(m_logMutex);
    return m_log;
}
