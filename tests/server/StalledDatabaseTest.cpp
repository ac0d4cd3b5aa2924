// A database that stalls: a table locked by another session, a server that accepts and never
// answers. No request waits on it for long, and everything serves again once it is free.
#include "PostgresCluster.h"
#include "PostgresFixture.h"
#include "ServerFixture.h"

#include "service/Identity.h"
#include "storage/PostgresConnector.h"
#include "storage/PostgresStorage.h"
#include "storage/StorageError.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

using namespace bserver;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

using Session = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Session session(const std::string& uri)
{
    Session s(PQconnectdb(uri.c_str()), &PQfinish);
    EXPECT_EQ(PQstatus(s.get()), CONNECTION_OK) << PQerrorMessage(s.get());
    return s;
}

void run(PGconn* session, const char* sql)
{
    PGresult* result = PQexec(session, sql);
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(session);
    PQclear(result);
}

std::string value(PGconn* session, const char* sql)
{
    PGresult* result = PQexec(session, sql);
    std::string out = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
        ? PQgetvalue(result, 0, 0)
        : "<" + std::string(PQerrorMessage(session)) + ">";
    PQclear(result);
    return out;
}

// The settings libpq opened the connection with.
std::map<std::string, std::string> used(PGconn* session)
{
    std::map<std::string, std::string> out;
    PQconninfoOption* options = PQconninfo(session);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (o->val)
            out[o->keyword] = o->val;
    PQconninfoFree(options);
    return out;
}

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

} // namespace

class PostgresLimitsTest : public PostgresFixture { };

// Every connection carries the limits; settings the URI names itself win.
TEST_F(PostgresLimitsTest, EveryConnectionCarriesTheLimitsUnlessTheUriSetsItsOwn)
{
    PostgresConnector connector(m_db);
    Session plain(connector.connect(), &PQfinish);
    ASSERT_EQ(PQstatus(plain.get()), CONNECTION_OK) << PQerrorMessage(plain.get());
    const std::map<std::string, std::string> shown {
        { "SHOW statement_timeout", "3s" },
        { "SHOW lock_timeout", "1s" },
        { "SHOW idle_in_transaction_session_timeout", "10s" },
    };
    for (const auto& [sql, expected] : shown)
        EXPECT_EQ(value(plain.get(), sql.c_str()), expected) << sql;
    auto settings = used(plain.get());
    EXPECT_EQ(settings["connect_timeout"], "2");
    EXPECT_EQ(settings["keepalives"], "1");
    EXPECT_EQ(settings["keepalives_idle"], "10");
    EXPECT_EQ(settings["tcp_user_timeout"], "10000");

    PostgresConnector own(m_db + "?connect_timeout=7&options=-c%20lock_timeout%3D5s");
    Session tuned(own.connect(), &PQfinish);
    ASSERT_EQ(PQstatus(tuned.get()), CONNECTION_OK) << PQerrorMessage(tuned.get());
    EXPECT_EQ(value(tuned.get(), "SHOW lock_timeout"), "5s");
    EXPECT_EQ(value(tuned.get(), "SHOW statement_timeout"), "3s");
    EXPECT_EQ(used(tuned.get())["connect_timeout"], "7");

    EXPECT_TRUE(PostgresConnector::carriesPassword("postgresql://u:secret@h/db"));
    EXPECT_TRUE(PostgresConnector::carriesPassword("host=h password=secret"));
    EXPECT_FALSE(PostgresConnector::carriesPassword(m_db));
}

// A server that takes the connection and never says a word: opening gives up after the
// connect timeout instead of waiting for the kernel's.
TEST_F(PostgresLimitsTest, OpeningAConnectionToAServerThatNeverAnswersGivesUp)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    PostgresConnector silent("postgresql://benchly@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/db");
    const auto start = Clock::now();
    Session never(silent.connect(), &PQfinish);
    EXPECT_NE(PQstatus(never.get()), CONNECTION_OK);
    EXPECT_LT(since(start), 5s);
    ::close(listener);
}

// With the database's own timeouts off, the storage's limit on the work still holds: the
// statement waiting for the lock is cancelled on the database, and the unit fails as
// unavailable, having changed nothing.
TEST_F(PostgresLimitsTest, WorkOutlivingItsLimitIsCancelledAndFailsAsUnavailable)
{
    PostgresConnector::Limits limits;
    limits.statement = 0ms;
    limits.lock = 0ms;
    limits.work = 1'000ms;
    PostgresStorage storage(PostgresConnector(m_db, {}, limits));
    UserRecord user;
    storage.transact([&] { user = storage.insertUser("digest", "public", "Before", "", 1); });

    auto admin = session(m_db);
    run(admin.get(), "BEGIN");
    run(admin.get(), "LOCK TABLE users");
    const auto start = Clock::now();
    try {
        storage.transact([&] { storage.updateUserProfile(user.id, "After", ""); });
        ADD_FAILURE() << "the update went through a locked table";
    } catch (const StorageError& e) {
        EXPECT_EQ(e.kind(), StorageError::Kind::Unavailable);
    }
    EXPECT_GE(since(start), 900ms);
    EXPECT_LT(since(start), 2'500ms);
    // The cancel reaches the database: nothing of ours waits there any more.
    bool waiting = true;
    for (int i = 0; i < 50 && waiting; ++i) {
        waiting = value(admin.get(),
                        "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                        "AND query LIKE 'UPDATE users%'")
            != "0";
        if (waiting)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(waiting);
    run(admin.get(), "COMMIT");

    storage.transact([&] { EXPECT_EQ(storage.userByDigest("digest")->name, "Before"); });
    storage.transact([&] { storage.updateUserProfile(user.id, "After", ""); });
    storage.transact([&] { EXPECT_EQ(storage.userByDigest("digest")->name, "After"); });
}

// The server on PostgreSQL while another session holds the users table for 10 s: every
// request that needs it answers 503 within about the board's 3 s, what needs no storage
// answers at once, and all serve again once the lock is let go. A lock that lets reads
// through (EXCLUSIVE) keeps heartbeats answered while writes wait.
class StalledDatabaseTest : public ServerFixture {
protected:
    bool usesPostgres() const override { return true; }
};

TEST_F(StalledDatabaseTest, WritesAnswer503InTimeWhileATableIsLockedAndServeAgainAfter)
{
    const std::string id = newUser("Locked");
    const std::string team = newTeam(id);
    const std::string profile = R"({"name":"Renamed","image_url":""})";
    const std::string heartbeat
        = json { { "status_map", json { { team, { { "status", 1 }, { "ago", 0 } } } }.dump() } }.dump();

    auto admin = session(m_postgresUri);
    run(admin.get(), "BEGIN");
    run(admin.get(), "LOCK TABLE users");
    const auto locked = Clock::now();
    struct Write {
        const char* method;
        std::string path;
        std::string body;
    };
    const std::vector<Write> writes {
        { "PUT", "/api/user", profile },
        { "PUT", "/api/user", profile },
        { "PUT", "/api/user", profile },
        { "POST", "/api/sync", heartbeat },
        { "POST", "/api/team/" + team + "/status/", R"({"user_status":"2"})" },
    };
    std::vector<std::future<std::pair<int, std::chrono::milliseconds>>> answers;
    for (const auto& write : writes)
        answers.push_back(std::async(std::launch::async, [&] {
            const auto start = Clock::now();
            const int status = send(write.method, write.path, id, write.body).status;
            return std::pair { status, since(start) };
        }));
    const auto start = Clock::now();
    EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
    EXPECT_LT(since(start), 1s);
    std::chrono::milliseconds slowest {};
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto [status, took] = answers[i].get();
        EXPECT_EQ(status, 503) << writes[i].method << " " << writes[i].path;
        EXPECT_LT(took, 5s) << writes[i].method << " " << writes[i].path;
        slowest = std::max(slowest, took);
    }
    RecordProperty("slowest_refusal_ms", static_cast<int>(slowest.count()));
    std::this_thread::sleep_until(locked + 10s);
    run(admin.get(), "COMMIT");
    for (const auto& write : writes)
        EXPECT_EQ(send(write.method, write.path, id, write.body).status, 200) << write.method << " " << write.path;

    // Reads go on beside a lock that only keeps writers out.
    run(admin.get(), "BEGIN");
    run(admin.get(), "LOCK TABLE users IN EXCLUSIVE MODE");
    const auto readStart = Clock::now();
    EXPECT_EQ(send("POST", "/api/sync", id, heartbeat).status, 200);
    EXPECT_EQ(send("GET", "/api/user", id).status, 200);
    EXPECT_LT(since(readStart), 1s);
    const auto writeStart = Clock::now();
    EXPECT_EQ(send("PUT", "/api/user", id, profile).status, 503);
    EXPECT_LT(since(writeStart), 5s);
    run(admin.get(), "COMMIT");
    EXPECT_EQ(send("PUT", "/api/user", id, profile).status, 200);
}
