// The SQLite file: what it holds, that it outlives the server, and that a killed writer
// never leaves it damaged.
#include "ServerFixture.h"

#include "service/Identity.h"
#include "storage/SqliteStorage.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using nlohmann::json;

namespace {

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a read-only query returning one text or integer cell.
std::string queryOne(const std::filesystem::path& db, const char* sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        auto* text = sqlite3_column_text(stmt, 0);
        out = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return out;
}

} // namespace

using StorageTest = ServerFixture;

TEST_F(StorageTest, IdentitiesAreStoredOnlyAsDigestsAndNeverLogged)
{
    if (onPostgres())
        GTEST_SKIP() << "reads the SQLite file's bytes";
    const std::string a = newUser("A");
    const std::string team = newTeam(a);
    sync(a, json { { team, { { "status", 1 }, { "ago", 0 } } } });
    send("GET", "/api/user", a);
    m_server->stop();
    m_storage.reset(); // checkpoint and close
    std::string everything;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        if (entry.path().filename().string().rfind("benchly.sqlite", 0) == 0)
            everything += fileText(entry.path());
    EXPECT_EQ(everything.find(a), std::string::npos);
    EXPECT_NE(everything.find(bserver::sha256Hex(a)), std::string::npos);
    ASSERT_FALSE(logLines().empty());
    for (const auto& line : logLines())
        EXPECT_EQ(line.find(a), std::string::npos) << line;
}

TEST_F(StorageTest, DataOutlivesARestartAndTheSchemaIsCurrent)
{
    if (onPostgres())
        GTEST_SKIP() << "checks the SQLite file's schema and journal";
    const std::string a = newUser("A");
    const std::string b = newUser("B");
    const std::string team = newTeam(a, "Lasting");
    join(b, team);
    send("POST", "/api/team/" + team + "/status/", b, R"({"user_status":"31"})");
    const std::string bPublic = publicIdOf(a, team, "B");
    restart();
    EXPECT_EQ(dynamic_cast<bserver::SqliteStorage&>(*m_storage).schemaVersion(), 1);
    auto answer = sync(a);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["team"]["name"], "Lasting");
    EXPECT_EQ(memberOf(answer, team, bPublic)["status"], 31);
    EXPECT_EQ(queryOne(m_dbFile, "PRAGMA journal_mode"), "wal");
}

TEST(StorageDurabilityTest, KilledWriterLeavesAConsistentDatabase)
{
    TempDir dir;
    const auto db = dir.path() / "killed.sqlite";
    for (int round = 0; round < 5; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes teams with their owner's membership, one transaction each, until killed.
            try {
                close(ready[0]);
                bserver::SqliteStorage storage(db.string());
                for (long i = 0;; ++i) {
                    if (i == 1) {
                        (void)!write(ready[1], "r", 1);
                        close(ready[1]);
                    }
                    storage.transact([&] {
                        auto user = storage.insertUser(bserver::randomToken(64), bserver::randomToken(30), "n", "", i);
                        auto team = storage.insertTeam(bserver::randomToken(30), "t", user.id, i);
                        storage.addMember(team.id, user.id, i);
                    });
                }
            } catch (...) { }
            _exit(1);
        }
        // Killed at a different moment each round, once the first unit is committed.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        usleep(10'000 + round * 37'000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        bserver::SqliteStorage reopened(db.string()); // opens, recovers the WAL, migrates nothing
        EXPECT_EQ(reopened.schemaVersion(), 1);
        EXPECT_EQ(queryOne(db, "PRAGMA integrity_check"), "ok");
        // Every committed unit is whole: as many users as teams as memberships.
        const auto users = queryOne(db, "SELECT COUNT(*) FROM users");
        EXPECT_EQ(users, queryOne(db, "SELECT COUNT(*) FROM teams"));
        EXPECT_EQ(users, queryOne(db, "SELECT COUNT(*) FROM members"));
        EXPECT_NE(users, "0");
    }
}

// Concurrent transactions commit together: a unit that fails is undone alone, and every
// caller returns only once its own writes are committed (visible to another connection).
TEST(SqliteGroupCommitTest, AFailingUnitIsUndoneAloneAndEveryCallerReturnsAfterItsCommit)
{
    TempDir dir;
    const auto file = dir.path() / "group.sqlite";
    bserver::SqliteStorage storage(file.string());
    constexpr int kUnits = 24;
    constexpr int kFailing = 7;
    std::atomic<bool> release { false };
    std::atomic<int> visibleOnReturn { 0 };
    std::vector<std::thread> callers;
    for (int i = 0; i < kUnits; ++i) {
        callers.emplace_back([&, i] {
            const std::string id = "u" + std::to_string(i);
            try {
                storage.transact([&] {
                    storage.insertUser("digest-" + id, id, "Name " + id, "", 1);
                    // The first unit holds its transaction until the others have queued up.
                    while (i == 0 && !release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (i == kFailing)
                        throw std::runtime_error("refused");
                });
            } catch (const std::runtime_error&) {
                EXPECT_EQ(i, kFailing);
                return;
            }
            const std::string sql = "SELECT COUNT(*) FROM users WHERE public_id = '" + id + "'";
            if (queryOne(file, sql.c_str()) == "1")
                ++visibleOnReturn;
        });
        if (i == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release = true;
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(visibleOnReturn, kUnits - 1);
    EXPECT_EQ(queryOne(file, "SELECT COUNT(*) FROM users"), std::to_string(kUnits - 1));
    EXPECT_EQ(queryOne(file, "SELECT COUNT(*) FROM users WHERE public_id = 'u7'"), "0");
}

// A unit that only reads runs beside a write in progress: it neither waits for it nor sees
// what it has not committed.
TEST(SqliteReadersTest, AReadingUnitNeitherWaitsForNorSeesAWriteInProgress)
{
    TempDir dir;
    bserver::SqliteStorage storage(dir.path().string() + "/readers.sqlite");
    storage.transact([&] { storage.insertUser("digest-a", "public-a", "A", "", 1); });
    std::promise<void> writing;
    std::promise<void> release;
    std::thread writer([&] {
        storage.transact([&] {
            storage.insertUser("digest-b", "public-b", "B", "", 1);
            writing.set_value();
            release.get_future().wait();
        });
    });
    writing.get_future().wait();
    auto read = std::async(std::launch::async, [&] {
        bool a = false;
        bool b = false;
        storage.transact([&] {
            a = storage.userByPublicId("public-a").has_value();
            b = storage.userByPublicId("public-b").has_value();
        });
        return std::pair(a, b);
    });
    const bool returned = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    writer.join();
    ASSERT_TRUE(returned) << "the read waited for the write";
    EXPECT_EQ(read.get(), std::pair(true, false));
    storage.transact([&] { EXPECT_TRUE(storage.userByPublicId("public-b")); });
}

// A unit that reads first and writes later is committed whole, even when it swallows what
// stopped it on the way.
TEST(SqliteReadersTest, AUnitThatWritesIsCommittedEvenWhenItCatchesEverything)
{
    TempDir dir;
    const auto file = dir.path() / "swallow.sqlite";
    bserver::SqliteStorage storage(file.string());
    storage.transact([&] {
        if (storage.userByPublicId("public-a"))
            return;
        try {
            storage.insertUser("digest-a", "public-a", "A", "", 1);
        } catch (...) { }
    });
    EXPECT_EQ(queryOne(file, "SELECT COUNT(*) FROM users WHERE public_id = 'public-a'"), "1");
}

// Last-seen times wait in memory between writes: the time of a unit that failed is dropped,
// every read sees the others, and they reach the file at the latest when the storage closes.
TEST(SqliteLastSeenTest, AFailedUnitsTimeIsDroppedAndTheOthersReachTheFileOnClose)
{
    TempDir dir;
    const auto file = dir.path() / "seen.sqlite";
    {
        bserver::SqliteStorage storage(file.string());
        std::int64_t id = 0;
        storage.transact([&] {
            id = storage.insertUser("digest-a", "public-a", "A", "", 1).id;
            storage.setLastSeen(id, 5);
        });
        EXPECT_THROW(storage.transact([&] {
            storage.setLastSeen(id, 7);
            throw std::runtime_error("refused");
        }),
                     std::runtime_error);
        storage.transact([&] { EXPECT_EQ(storage.userByDigest("digest-a")->lastSeen, 5); });
        storage.transact([&] { storage.setLastSeen(id, 9); });
        storage.transact([&] { EXPECT_EQ(storage.userByPublicId("public-a")->lastSeen, 9); });
    }
    EXPECT_EQ(queryOne(file, "SELECT last_seen_at FROM users"), "9");
}

// A quiet server, where no other transaction comes to carry them, still writes its last-seen
// times within about a second, while it runs.
TEST(SqliteLastSeenTest, AQuietServerWritesTheTimesOnItsOwn)
{
    TempDir dir;
    const auto file = dir.path() / "quiet.sqlite";
    bserver::SqliteStorage storage(file.string());
    storage.transact([&] {
        const auto id = storage.insertUser("digest-a", "public-a", "A", "", 1).id;
        storage.setLastSeen(id, 5);
    });
    storage.transact([&] { storage.setLastSeen(storage.userByDigest("digest-a")->id, 42); });
    // Generous: the bound is a second, the machine may be busy.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queryOne(file, "SELECT last_seen_at FROM users") != "42" && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queryOne(file, "SELECT last_seen_at FROM users"), "42");
}

// Whatever the umask, the database and its WAL files are made for the server's user alone.
TEST(SqliteFileTest, TheDatabaseAndItsWalFilesAreMadeForTheUserAlone)
{
    TempDir dir;
    const auto path = dir.path() / "benchly.sqlite";
    const mode_t before = umask(0);
    {
        bserver::SqliteStorage storage(path.string());
        storage.transact([&] { storage.insertUser("digest", "public", "Name", "", 1); });
        for (const char* suffix : { "", "-wal", "-shm" }) {
            struct stat status { };
            ASSERT_EQ(stat((path.string() + suffix).c_str(), &status), 0) << suffix;
            EXPECT_EQ(status.st_mode & 0777, 0600u) << suffix;
        }
    }
    umask(before);
}
