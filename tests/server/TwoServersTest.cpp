// Two benchly-server processes on one PostgreSQL database, as behind a load balancer.
#include "PostgresCluster.h"
#include "ServerFixture.h"

#include "config/DevCertificate.h"
#include "protocol/StatusCode.h"
#include "service/Identity.h"

#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <fstream>
#include <regex>
#include <thread>

using nlohmann::json;

namespace {

// One benchly-server program on a free loopback port, killed with the object.
class ServerInstance {
public:
    // Returns once the log names a port, or with the port still 0 when the program exited early or
    // stayed silent for the whole wait. Both instances of a test get the same directory, so they
    // share its certificate while each writes a log of its own.
    ServerInstance(const std::string& db, const std::filesystem::path& dir, const std::string& name)
        : m_log(dir / (name + ".log"))
    {
        // Port 0 lets the system pick a free port, so two instances can run side by side.
        std::vector<std::string> args
            = { BENCHLY_SERVER_PATH, "--listen", "127.0.0.1:0", "--db", db, "--dev-cert", (dir / "cert").string(),
                "--threads",         "8" };
        m_pid = ::fork();
        if (m_pid == 0) {
            int log = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, 2);
            // The pointers lead into the strings of args, which must stay unchanged until execv
            // has taken them.
            std::vector<char*> raw;
            for (auto& a : args)
                raw.push_back(a.data());
            // The null ends the argument list for execv. That call returns only when it fails, and
            // then _exit ends the child without running the exit handlers it inherited from the
            // test program.
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        // The program names its port once it listens.
        const std::regex listening("listening on https://127\\.0\\.0\\.1:([0-9]+)");
        // Up to 1500 tries with 20 ms between them, about 30 s; a child that exits ends the wait
        // early.
        for (int i = 0; i < 1500 && m_port == 0 && isAlive(); ++i) {
            std::ifstream in(m_log);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            std::smatch match;
            if (std::regex_search(text, match, listening))
                m_port = std::stoi(match[1]);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ServerInstance() { kill(SIGTERM); }

    int port() const { return m_port; }
    // With WNOHANG waitpid returns at once, and answers 0 while the child still runs, so the
    // startup loop can poll it.
    bool isAlive() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Returns only after the process has ended, so a request sent next finds no server there. The
    // port number is kept, which lets a test still address the dead instance.
    void kill(int signal)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        ::waitpid(m_pid, nullptr, 0);
        // Makes a second call a no-op, such as the destructor's after a test has already killed
        // the instance.
        m_pid = -1;
    }

private:
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

class TwoServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        auto* cluster = PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << why;
        const std::string db = cluster->createDatabase();
        // Made before either server starts, in the directory both are given, so this one CA file
        // verifies both of them.
        m_caFile = bserver::ensureDevCertificate((m_dir.path() / "cert").string()).certFile;
        m_a = std::make_unique<ServerInstance>(db, m_dir.path(), "a");
        m_b = std::make_unique<ServerInstance>(db, m_dir.path(), "b");
        // A port of 0 means the program ended or never reported that it listens.
        ASSERT_NE(m_a->port(), 0);
        ASSERT_NE(m_b->port(), 0);
    }

    // Each call opens its own client, so many threads may send at the same time. The certificate
    // is checked against the name localhost, although the server listens on 127.0.0.1. A method
    // other than GET or POST goes out as DELETE.
    Answer send(const ServerInstance& server, const std::string& method, const std::string& path,
                const std::string& identity, const std::string& body = "null")
    {
        httplib::SSLClient client("localhost", server.port());
        client.set_ca_cert_path(m_caFile.c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(std::chrono::seconds(10));
        client.set_read_timeout(std::chrono::seconds(30));
        httplib::Headers headers { { "X-User-Hash", identity } };
        const char* type = "application/json; charset=UTF-8";
        auto result = method == "GET" ? client.Get(path, headers)
            : method == "POST"        ? client.Post(path, headers, body, type)
                                      : client.Delete(path, headers, body, type);
        // No HTTP answer at all, as from a refused connection, gives an empty Answer; its status 0
        // is what the test that kills a server looks for.
        if (!result)
            return {};
        return Answer { result->status, result->body, result->get_header_value("Content-Type") };
    }

    std::string newIdentity() { return "two-servers-" + bserver::randomToken(40); }

    // Declared before the servers and so destroyed after them: the folder with logs and
    // certificate outlasts both processes.
    TempDir m_dir;
    std::string m_caFile;
    std::unique_ptr<ServerInstance> m_a;
    std::unique_ptr<ServerInstance> m_b;
};

TEST_F(TwoServersTest, WhatOneServerStoresTheOtherServes)
{
    const std::string owner = newIdentity();
    const std::string member = newIdentity();
    ASSERT_EQ(send(*m_a, "POST", "/api/user", owner, R"({"name":"Olga","image_url":""})").status, 201);
    auto seen = send(*m_b, "GET", "/api/user", owner);
    ASSERT_EQ(seen.status, 200) << seen.body;
    EXPECT_EQ(seen.json()["name"], "Olga");

    ASSERT_EQ(send(*m_b, "POST", "/api/user", member, R"({"name":"Max","image_url":""})").status, 201);
    auto team = send(*m_b, "POST", "/api/team", owner, R"({"name":"Shared"})");
    ASSERT_EQ(team.status, 201);
    const std::string hash = team.json()["teamHash"];
    // The team was made through the second server and is joined through the first, so the join
    // works only if the first finds the team in the database.
    ASSERT_EQ(send(*m_a, "POST", "/api/team/" + hash + "/user", member).status, 200);
    auto synced = send(*m_a, "POST", "/api/sync", owner, R"({"status_map":"{}"})");
    ASSERT_EQ(synced.status, 200);
    EXPECT_EQ(synced.json()[0]["list"].size(), 2u);
}

// A status taken by one server shows on the other at once; that its member is online, as
// soon as the first server has written its last-seen times (within about a second).
TEST_F(TwoServersTest, StatusesShowOnTheOtherServerAtOnceAndPresenceWithinSeconds)
{
    const std::string owner = newIdentity();
    const std::string member = newIdentity();
    ASSERT_EQ(send(*m_a, "POST", "/api/user", owner, R"({"name":"Olga","image_url":""})").status, 201);
    ASSERT_EQ(send(*m_a, "POST", "/api/user", member, R"({"name":"Max","image_url":""})").status, 201);
    const std::string hash = send(*m_a, "POST", "/api/team", owner, R"({"name":"Shared"})").json()["teamHash"];
    ASSERT_EQ(send(*m_a, "POST", "/api/team/" + hash + "/user", member).status, 200);
    const int working = toInt(benchly::StatusCode::Working);
    const json statusMap { { hash, { { "status", working }, { "ago", 0 } } } };
    // status_map is itself a string holding JSON, so the map is dumped once for the field and the
    // body once more around it.
    auto synced = send(*m_a, "POST", "/api/sync", member, json { { "status_map", statusMap.dump() } }.dump());
    ASSERT_EQ(synced.status, 200);
    // Entry 0 is the owner and entry 1 the member, who joined later. The server that took the
    // status shows it without delay.
    EXPECT_EQ(synced.json()[0]["list"][1]["status"], working);
    // The other server: the status is stored; the member shows offline until the first
    // server's last-seen times reach the database, then working.
    std::vector<int> shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        // The owner asks, not the member, so the polling itself does not make the member look
        // online.
        auto board = send(*m_b, "POST", "/api/sync", owner, R"({"status_map":"{}"})");
        ASSERT_EQ(board.status, 200);
        shown.push_back(board.json()[0]["list"][1]["status"].get<int>());
        if (shown.back() == working)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(shown.back(), working);
    // Before presence arrives only NoConnection may show; any other status would mean that the
    // stored one was not visible at once.
    for (int status : shown)
        EXPECT_TRUE(status == working || status == toInt(benchly::StatusCode::NoConnection)) << status;
}

TEST_F(TwoServersTest, TeamLimitHoldsForConcurrentRequestsThroughBothServers)
{
    constexpr int kRounds = 3;
    constexpr int kRequests = 50;
    const std::string owner = newIdentity();
    ASSERT_EQ(send(*m_a, "POST", "/api/user", owner, R"({"name":"O","image_url":""})").status, 201);
    for (int round = 0; round < kRounds; ++round) {
        const std::string racer = newIdentity();
        ASSERT_EQ(send(*m_a, "POST", "/api/user", racer, R"({"name":"R","image_url":""})").status, 201);
        // Four teams leave the racer one free place below the limit of five.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(send(i % 2 ? *m_a : *m_b, "POST", "/api/team", racer, R"({"name":"mine"})").status, 201);
        std::vector<std::string> joinable;
        for (int i = 0; i < 3; ++i)
            joinable.push_back(
                send(*m_b, "POST", "/api/team", owner, R"({"name":"open"})").json()["teamHash"].get<std::string>());
        std::atomic<int> answered { 0 };
        std::atomic<int> refused { 0 };
        // Holds every thread until all 50 have arrived, so the requests hit both servers together.
        std::barrier start(kRequests);
        std::vector<std::thread> threads;
        for (int i = 0; i < kRequests; ++i)
            threads.emplace_back([&, i] {
                const ServerInstance& server = i % 2 ? *m_a : *m_b;
                start.arrive_and_wait();
                // Of the 50 requests 17 create a team (i = 0, 3, ... 48) and 33 join one. Both
                // ways compete for the same last place.
                auto answer = i % 3 == 0 ? send(server, "POST", "/api/team", racer, R"({"name":"extra"})")
                                         : send(server, "POST", "/api/team/" + joinable[i % 3] + "/user", racer);
                if (answer.status == 200 || answer.status == 201)
                    answered++;
                else if (answer.status == 409)
                    refused++;
            });
        for (auto& t : threads)
            t.join();
        // Fails when a request got anything but success or 409, such as a server error or no
        // answer.
        EXPECT_EQ(answered + refused, kRequests) << "round " << round;
        auto synced = send(*m_b, "POST", "/api/sync", racer, R"({"status_map":"{}"})");
        ASSERT_EQ(synced.status, 200);
        // Four teams from before plus exactly one won in the race, whichever server gave it.
        ASSERT_EQ(synced.json().size(), 5u) << "round " << round;
        // Frees the owner's places: with three new teams a round, the owner would otherwise reach
        // six in the second round.
        for (const auto& hash : joinable)
            ASSERT_EQ(send(*m_a, "DELETE", "/api/team/" + hash, owner).status, 200);
    }
}

TEST_F(TwoServersTest, KillingOneServerLeavesTheOtherServing)
{
    const std::string identity = newIdentity();
    ASSERT_EQ(send(*m_a, "POST", "/api/user", identity, R"({"name":"Kim","image_url":""})").status, 201);
    m_a->kill(SIGKILL);
    EXPECT_EQ(send(*m_a, "GET", "/api/user", identity).status, 0); // nobody answers there
    auto seen = send(*m_b, "GET", "/api/user", identity);
    ASSERT_EQ(seen.status, 200);
    EXPECT_EQ(seen.json()["name"], "Kim");
    // Writing must go on too, not just reading what the dead server had stored.
    EXPECT_EQ(send(*m_b, "POST", "/api/team", identity, R"({"name":"Still here"})").status, 201);
}

} // namespace
