// Reads awaited on an I/O context instead of a waiting thread: the work runs on a fiber to its
// first statement, which goes out on a pipelined connection, and goes on with the rows;
// whatever needs more gives up having changed nothing.
#include "PostgresFixture.h"

#include "service/Identity.h"
#include "service/TeamService.h"
#include "storage/Fiber.h"
#include "storage/PostgresPipeline.h"
#include "storage/PostgresReads.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace bserver;
namespace asio = boost::asio;

namespace {

// An I/O context run by two threads, and a pool for work that waits, as the server has them.
class Executors {
public:
    Executors()
        : m_guard(asio::make_work_guard(io))
    {
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] { io.run(); });
    }
    ~Executors() { stop(); }

    // Stops running handlers, so that what they use may go.
    void stop()
    {
        io.stop();
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
        blocking.join();
    }

    asio::io_context io;
    asio::thread_pool blocking { 1 };

private:
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    std::vector<std::thread> m_threads;
};

const std::string kFailed = "failed";

// The first value of the statement's answer, or kFailed.
asio::awaitable<std::string> firstValue(PostgresPipeline& lane, const char* sql, std::string value)
{
    // Not a braced list in the co_await: GCC 12 cannot keep its array in the coroutine frame.
    std::vector<std::string> params(1, std::move(value));
    auto rows = co_await lane.query(sql, std::move(params));
    if (!rows)
        co_return kFailed;
    co_return PQgetvalue(rows.get(), 0, 0);
}

asio::awaitable<bool> tryRunOn(AwaitedReads& reads, std::function<void()> work)
{
    co_return co_await reads.tryRun(work);
}

class PostgresReadsTest : public PostgresFixture {
protected:
    void SetUp() override
    {
        PostgresFixture::SetUp();
        if (IsSkipped())
            return;
        m_storage.emplace(m_db);
        m_service.emplace(*m_storage, settings());
        m_reads.emplace(*m_storage, m_run.io.get_executor(), m_run.blocking.get_executor(), 1, m_fibers);
        ASSERT_TRUE(eventually([&] { return m_reads->openLanes() == 1; }));
    }

    void TearDown() override
    {
        // The lanes go once the context that drives them stopped.
        m_run.stop();
        m_lane.reset();
        m_reads.reset();
    }

    ServiceSettings settings()
    {
        ServiceSettings s;
        s.clock = [this] { return m_now.load(); };
        return s;
    }

    // A new user named `name` (its identity made from the name) and the team it founded.
    struct Founder {
        std::string identity;
        std::string teamHash;
    };
    Founder founder(const std::string& name)
    {
        Founder f { name + "-" + randomToken(40), {} };
        m_service->createUser(f.identity, name, "");
        f.teamHash = m_service->createTeam(f.identity, "Team").teamHash;
        return f;
    }

    // tryRun() on the I/O context, waited for here.
    std::future<bool> start(std::function<void()> work)
    {
        return asio::co_spawn(m_run.io, tryRunOn(*m_reads, std::move(work)), asio::use_future);
    }
    bool tryRun(std::function<void()> work) { return start(std::move(work)).get(); }

    static bool eventually(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::atomic<Millis> m_now { 1'800'000'000'000 };
    // Fibers that may wait at once.
    std::size_t m_fibers = FiberStacks::kDefaultLimit;
    Executors m_run;
    std::optional<PostgresStorage> m_storage;
    std::optional<TeamService> m_service;
    std::optional<PostgresReads> m_reads;
    std::optional<PostgresPipeline> m_lane;
};

TEST_F(PostgresReadsTest, HeartbeatThroughALaneAnswersAsATransactionWouldAndKeepsTheTimeSeen)
{
    auto& service = *m_service;
    const std::string caller = "caller-" + randomToken(40);
    const std::string mate = "mate-" + randomToken(40);
    service.createUser(caller, "Caller", "img:c");
    service.createUser(mate, "Mate", "img:m");
    const auto hash = service.createTeam(caller, "Team").teamHash;
    service.joinTeam(mate, hash);
    service.sync(caller, { { hash, toInt(StatusCode::Working), 0 } });
    m_now += 1'000;

    const long long single = m_storage->singleStatementUnits();
    std::vector<TeamBoard> awaited;
    ASSERT_TRUE(tryRun([&] { awaited = service.sync(mate, { { hash, toInt(StatusCode::None), 0 } }); }));
    EXPECT_EQ(m_storage->singleStatementUnits(), single + 1);
    // The awaited heartbeat counts as the mate's presence, written by the next flush.
    ASSERT_TRUE(m_storage->flushLastSeen());
    PostgresStorage other(m_storage->conninfo());
    TeamService otherService(other, settings());
    EXPECT_EQ(otherService.sync(caller, {})[0].members[1].status, toInt(StatusCode::None));

    const auto direct = service.sync(mate, {});
    ASSERT_EQ(awaited.size(), 1u);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(awaited[0].team.teamHash, direct[0].team.teamHash);
    EXPECT_EQ(awaited[0].team.ownerHash, direct[0].team.ownerHash);
    ASSERT_EQ(awaited[0].members.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(awaited[0].members[i].name, direct[0].members[i].name);
        EXPECT_EQ(awaited[0].members[i].hash, direct[0].members[i].hash);
        EXPECT_EQ(awaited[0].members[i].status, direct[0].members[i].status);
    }
    EXPECT_EQ(awaited[0].members[0].status, toInt(StatusCode::Working));
}

TEST_F(PostgresReadsTest, WorkNeedingMoreThanOneReadGivesUpHavingChangedNothing)
{
    auto& service = *m_service;
    auto& storage = *m_storage;
    const Founder founded = founder("Caller");
    const std::string& caller = founded.identity;
    const std::string& hash = founded.teamHash;
    const auto digest = sha256Hex(caller);
    std::int64_t teamId = 0;
    storage.transact([&] { teamId = storage.teamByHash(hash)->id; });
    m_now += 1'000;

    struct Case {
        const char* what;
        std::function<void()> work;
        bool ranHere;
    };
    const Case cases[] = {
        { "a status to take",
          [&] {
              service.sync(caller, { { hash, toInt(StatusCode::Working), 0 } });
          },
          false },
        { "a second statement",
          [&] {
              storage.transact([&] {
                  storage.userByDigest(digest);
                  storage.teamByHash(hash);
              });
          },
          false },
        { "a second unit",
          [&] {
              storage.transact([&] { storage.userByDigest(digest); });
              storage.transact([&] { storage.userByDigest(digest); });
          },
          false },
        { "a write alone", [&] { storage.transact([&] { storage.renameTeam(teamId, "Renamed"); }); }, false },
        { "a text the database cannot hold",
          [&] { storage.transact([&] { storage.userByDigest(std::string("a\0b", 3)); }); }, false },
        { "bytes that are not UTF-8", [&] { storage.transact([&] { storage.teamByHash("\xC0\xAF"); }); }, false },
        { "a failure before any statement", [] { throw std::runtime_error("bad request"); }, false },
        { "no storage at all", [] {}, true },
        { "a unit without statements", [&] { storage.transact([] {}); }, true },
        { "the news caught, then the read again",
          [&] {
              try {
                  storage.transact([&] { storage.userByDigest(digest); });
              } catch (...) { }
          },
          true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tryRun(c.work), c.ranHere) << c.what;

    // Nothing of it reached the database, and the caller is as before.
    auto board = service.sync(caller, {});
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].team.name, "Team");
    EXPECT_EQ(board[0].members.at(0).status, toInt(StatusCode::None));
}

TEST_F(PostgresReadsTest, ManyCallersAtOnceEachGetTheirOwnRows)
{
    auto& service = *m_service;
    std::vector<std::string> identities;
    for (int i = 0; i < 20; ++i) {
        identities.push_back("many-" + std::to_string(i) + "-" + randomToken(30));
        service.createUser(identities.back(), "User " + std::to_string(i), "");
    }
    constexpr int kCalls = 400;
    std::vector<std::string> names(kCalls);
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < kCalls; ++i)
        runs.push_back(start([&, i] { names[i] = service.getUser(identities[i % identities.size()]).name; }));
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_TRUE(runs[i].get()) << i;
        EXPECT_EQ(names[i], "User " + std::to_string(i % identities.size())) << i;
    }
}

TEST_F(PostgresReadsTest, WorkThatGoesOnOnAnotherThreadKeepsItsUnitAndLeavesBothThreadsFree)
{
    auto& service = *m_service;
    auto& storage = *m_storage;
    const Founder founded = founder("Hop");
    const std::string& caller = founded.identity;
    const std::string& hash = founded.teamHash;
    m_now += 1'000;

    // As tryRun() does it, but resumed on a thread of the test's choosing.
    auto stacks = FiberStacks::create();
    PostgresStorage::Attempt attempt;
    std::vector<TeamBoard> boards;
    Fiber fiber(*stacks, [&] { storage.runAttempt(attempt, [&] { boards = service.sync(caller, {}); }); });
    attempt.await = [&fiber] { fiber.wait(); };
    ASSERT_TRUE(fiber.resume());
    ASSERT_TRUE(attempt.statement);
    // This thread is free while the work waits: a transaction runs here as usual.
    EXPECT_EQ(service.getUser(caller).name, "Hop");

    std::vector<const char*> values;
    for (const auto& p : attempt.statement->params)
        values.push_back(p.c_str());
    std::unique_ptr<PGconn, decltype(&PQfinish)> db(PQconnectdb(storage.conninfo().c_str()), &PQfinish);
    attempt.rows.reset(PQexecParams(db.get(), attempt.statement->sql, static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0),
                       &PQclear);
    ASSERT_EQ(PQresultStatus(attempt.rows.get()), PGRES_TUPLES_OK);
    std::thread other([&] {
        EXPECT_FALSE(fiber.resume());
        // And so is the thread it ended on.
        EXPECT_EQ(service.getUser(caller).name, "Hop");
    });
    other.join();

    EXPECT_TRUE(attempt.finished);
    EXPECT_FALSE(attempt.blocked);
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].team.teamHash, hash);
    // The time seen, set after the wait on the other thread, went to the attempt's unit.
    EXPECT_EQ(attempt.seen.size(), 1u);
}

TEST_F(PostgresReadsTest, LanesGiveUpWhileTheDatabaseIsDownAndServeAgainAfter)
{
    auto& service = *m_service;
    const std::string caller = "restart-" + randomToken(40);
    service.createUser(caller, "Before", "");
    std::string name;
    auto read = [&] { name = service.getUser(caller).name; };
    ASSERT_TRUE(tryRun(read));

    m_cluster->stop();
    EXPECT_FALSE(tryRun(read));
    m_cluster->start();
    EXPECT_TRUE(eventually([&] { return tryRun(read); }));
    EXPECT_EQ(name, "Before");
}

TEST_F(PostgresReadsTest, AFailedStatementFailsItsBatchAloneAndTheLaneGoesOn)
{
    auto& lane = m_lane.emplace(m_run.io.get_executor(), m_run.blocking.get_executor(), m_storage->connector());
    ASSERT_TRUE(eventually([&] { return lane.isOpen(); }));
    auto query = [&](const char* sql, std::string value) {
        return asio::co_spawn(m_run.io, firstValue(lane, sql, std::move(value)), asio::use_future).get();
    };
    EXPECT_EQ(query("SELECT $1::int + 1", "41"), "42");
    EXPECT_EQ(query("SELECT 1 / $1::int", "0"), "failed"); // division by zero
    EXPECT_EQ(query("SELECT $1::int + 1", "6"), "7");
    EXPECT_TRUE(lane.isOpen());
    // A statement that cannot even be prepared: the lane starts afresh and serves again.
    EXPECT_EQ(query("SELEKT $1", "x"), "failed");
    EXPECT_TRUE(eventually([&] { return query("SELECT $1::int + 1", "1") == "2"; }));
}

TEST_F(PostgresReadsTest, ALaneWhoseDatabaseProcessHangsIsGivenUpAndOpenedAgain)
{
    auto& lane = m_lane.emplace(m_run.io.get_executor(), m_run.blocking.get_executor(), m_storage->connector());
    ASSERT_TRUE(eventually([&] { return lane.isOpen(); }));
    auto query = [&](const char* sql, std::string value) {
        return asio::co_spawn(m_run.io, firstValue(lane, sql, std::move(value)), asio::use_future).get();
    };
    const auto backend = std::stoi(query("SELECT pg_backend_pid() + $1::int", "0"));
    ASSERT_GT(backend, 0);

    // The process stops answering, as a lost connection would: the waiting statement fails
    // within a few seconds instead of never, and the lane comes back on a new connection.
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    auto waiting = asio::co_spawn(m_run.io, firstValue(lane, "SELECT $1::int + 1", "1"), asio::use_future);
    // A hang guard, far beyond the lane's own limit.
    const bool answered = waiting.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(backend, SIGCONT);
    ASSERT_TRUE(answered);
    EXPECT_EQ(waiting.get(), kFailed);
    EXPECT_TRUE(eventually([&] { return query("SELECT pg_backend_pid() + $1::int", "0") != std::to_string(backend); }));
}

} // namespace

// Past the fibers allowed to wait at once, work is not tried at all: it is left, untouched, to
// the storage threads, and what does run still answers right.
class CappedFibersTest : public PostgresReadsTest {
protected:
    static constexpr std::size_t kFibers = 2;
    CappedFibersTest() { m_fibers = kFibers; }
};

TEST_F(CappedFibersTest, WorkPastTheFibersAllowedIsLeftUntriedToTheStorageThreads)
{
    auto& service = *m_service;
    const std::string identity = "capped-" + randomToken(40);
    service.createUser(identity, "Capped", "");
    constexpr int kCalls = 200;
    std::vector<std::string> names(kCalls);
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < kCalls; ++i)
        runs.push_back(start([&, i] { names[i] = service.getUser(identity).name; }));
    int tried = 0;
    for (int i = 0; i < kCalls; ++i) {
        if (runs[i].get()) {
            ++tried;
            EXPECT_EQ(names[i], "Capped") << i;
        } else {
            EXPECT_EQ(names[i], "") << i;
        }
    }
    EXPECT_GT(tried, 0);
    EXPECT_LT(tried, kCalls);
    EXPECT_LE(m_reads->fiberStacksMapped(), kFibers);
}
