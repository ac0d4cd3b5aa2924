#pragma once

#include "http/HttpServer.h"
#include "service/TeamService.h"
#include "storage/Storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct Answer {
    int status = 0;
    std::string body;
    std::string contentType;
    std::string retryAfter;
    nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// Runs a real benchly HTTPS server in-process on a free loopback port, on a fresh SQLite
// file, with a hand-driven clock; stopped and joined after every test. With
// BENCHLY_TEST_DATABASE=postgres in the environment the server runs instead on a fresh
// database of the shared PostgreSQL cluster, its reads awaited on the I/O threads as the
// server program sets them up; every test is skipped when PostgreSQL is not installed.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Whether the tests of this process run on PostgreSQL.
    static bool onPostgres();
    // Whether this fixture's server runs on PostgreSQL: as the process says, unless a suite that
    // needs PostgreSQL says so itself.
    virtual bool usesPostgres() const { return onPostgres(); }

    // Restarts the server on the same database, with other settings when given.
    void restart(std::optional<bserver::ServiceSettings> settings = std::nullopt);
    virtual bserver::ServiceSettings settings() const;

    // Sends one request over TLS, verifying the dev certificate for the host "localhost".
    // `identity` nullopt sends no "X-User-Hash". Every answer is checked to carry JSON in UTF-8.
    // Every answer is also checked to carry "Cache-Control: no-store".
    Answer send(const std::string& method, const std::string& path, const std::optional<std::string>& identity,
                const std::string& body = "null",
                const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});

    // Writes `bytes` as they are over a new TLS connection, in pieces of `piece` bytes with
    // `pause` after each when given, and returns everything the server sends back until it
    // closes the connection (or stays silent for 5 s). Writing stops when the server hangs up.
    std::string sendRaw(const std::string& bytes, std::size_t piece = 0,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    // A plain TCP connection to the server (file descriptor).
    int connectTcp();

    // `text` as one path segment the way the board writes it: every byte other than the
    // unreserved characters, the sub-delimiters, ":" and "@" as "%" and two hex digits.
    static std::string pathSegment(const std::string& text);

    // Creates a user with a fresh identity and returns the identity.
    std::string newUser(const std::string& name = "User");
    // Creates a team owned by `identity` and returns its hash.
    std::string newTeam(const std::string& identity, const std::string& name = "Team");
    // Joins `identity` to the team and checks it succeeded.
    void join(const std::string& identity, const std::string& teamHash);
    // POST /api/sync with the given status map (object text) and returns the parsed answer.
    nlohmann::json sync(const std::string& identity, const nlohmann::json& statusMap = nlohmann::json::object());
    // The list of the team in a sync answer.
    static nlohmann::json listOf(const nlohmann::json& syncAnswer, const std::string& teamHash);
    // A member's entry of a sync answer found by its hash (identity or public id).
    static nlohmann::json memberOf(const nlohmann::json& syncAnswer, const std::string& teamHash,
                                   const std::string& hash);
    // The public id under which others see `identity` in `teamHash`, read with `viewer`'s sync.
    std::string publicIdOf(const std::string& viewer, const std::string& teamHash, const std::string& name);

    void advance(bserver::Millis ms) { m_now += ms; }
    std::vector<std::string> logLines();

    TempDir m_dir;
    std::filesystem::path m_dbFile;
    // The postgresql:// URI of the test's database on PostgreSQL, else empty.
    std::string m_postgresUri;
    std::string m_certFile;
    std::string m_keyFile;
    std::atomic<bserver::Millis> m_now { 1'800'000'000'000 };
    std::unique_ptr<bserver::Storage> m_storage;
    std::unique_ptr<bserver::TeamService> m_service;
    std::unique_ptr<bserver::HttpServer> m_server;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    int m_userCounter = 0;
    // The server's limit for a handshake and for receiving one request.
    std::chrono::milliseconds m_requestLimit { 30'000 };
    // The server's rate limits; off unless a test sets them.
    int m_identityPerMinute = 0;
    int m_addressPerMinute = 0;
    int m_usersPerHour = 0;
    // New connections and handshakes per address and minute; off unless a test sets them.
    int m_connectionsPerMinute = 0;
    int m_handshakesPerMinute = 0;
    // Bytes the requests being read may hold together.
    std::size_t m_requestMemory = 64 * 1024 * 1024;
};
