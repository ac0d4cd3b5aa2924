#pragma once

#include "storage/PeriodicTask.h"
#include "storage/PostgresConnector.h"
#include "storage/Storage.h"

#include <atomic>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace bserver {

// Storage in a PostgreSQL database shared by any number of server processes. Each
// transact() takes a connection of its own from a pool (so there are at most as many
// connections as threads calling it at once, one per worker thread).
//
// A unit that reads with one statement and writes nothing (a board's heartbeat sync, a
// profile read) runs that statement on its own, without BEGIN or COMMIT: one statement is
// one snapshot, and it costs one round trip. A unit that writes, or reads more than once,
// is let go at that point and runs again from the start as a SERIALIZABLE transaction, so it
// never acts on what it read outside it: whenever PostgreSQL reports a serialisation failure
// or a deadlock, the transaction is rolled back and the work runs again, so every rule that
// reads and then writes holds across processes exactly as it does in one.
//
// No unit waits on the database for long: every connection carries the limits of its
// PostgresConnector (statement, lock and idle-in-transaction timeouts, TCP keep-alives and user
// timeout), and a unit that outlives the connector's work limit is cancelled (PQcancel), its
// connection dropped, and fails with StorageError::Kind::Unavailable, as does one the database
// stopped for a lock or statement timeout. So no storage thread stays stuck on the database.
//
// A connection found broken (the database restarted) is opened again and the work retried,
// unless it broke during COMMIT, when the outcome is unknown and the call fails. Statements
// are prepared once per connection and take their values as bound parameters. The schema is
// created and migrated when the storage is opened, under an advisory lock so that processes
// starting together migrate once. Round trips are few: BEGIN goes out with the unit's first
// statement, and userWithTeamsByDigest() reads a user's whole board in one statement.
//
// Last-seen times are kept in memory, where every unit of this storage reads them, and
// written about once a second by a transaction of their own on a flusher thread (and when the
// storage closes): a heartbeat writes nothing. Each write keeps the later of the stored and
// the new time, so processes sharing the database never move a time back; each sees the
// others' times up to a second late, and a killed process forgets at most its last second.
class PostgresStorage final : public Storage {
public:
    // `conninfo` is a libpq connection string or a postgresql:// (postgres://) URI.
    explicit PostgresStorage(std::string conninfo);
    explicit PostgresStorage(PostgresConnector connector);
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    // True for a --db value that names a PostgreSQL database rather than an SQLite file.
    static bool isDatabaseUri(const std::string& db);
    // The URI with any password replaced by "***", fit for a log line.
    static std::string redactedUri(const std::string& uri);

    // The connection string the storage was opened with, and how it opens connections.
    const std::string& conninfo() const { return m_connector.conninfo(); }
    const PostgresConnector& connector() const { return m_connector; }
    // Version of the schema the database holds.
    int schemaVersion();
    // Times a transaction has been run again after a serialisation failure, deadlock or
    // lost connection, since the storage was opened.
    long long retries() const;
    // Units that ran as one statement without a transaction, since the storage was opened.
    long long singleStatementUnits() const;
    // Writes the last-seen times kept in memory now; false when the database refused them
    // (they stay for the next attempt).
    bool flushLastSeen();

    void transact(const std::function<void()>& work) override;
    long long statementCount() const override;

    // A try at one unit without a connection of its own, for work that must not hold a thread
    // while the database answers (PostgresReads): the unit's first statement, when it reads, is
    // noted and `await` is called, which comes back once `rows` holds its rows (or stays empty
    // when they could not be had). The work may have moved to another thread meanwhile. A unit
    // that needs more (a write, a second statement, a second unit) blocks the attempt, and must
    // run through transact().
    struct Attempt {
        // The storage running it (set by runAttempt()).
        const PostgresStorage* storage = nullptr;
        std::function<void()> await;
        struct Read {
            const char* sql = nullptr;
            std::vector<std::string> params;
        };
        std::optional<Read> statement;
        std::shared_ptr<PGresult> rows;
        bool blocked = false;
        // Whether the work ran to its end (the attempt may still be blocked, if it caught the
        // news), the units it began, the last-seen times its unit set.
        bool finished = false;
        int units = 0;
        std::unordered_map<std::int64_t, Millis> seen;
    };
    // Runs `work` as the attempt, on this thread, never waiting on the database but through
    // `attempt.await`.
    void runAttempt(Attempt& attempt, const std::function<void()>& work);
    // Keeps what an attempt that went through did: the last-seen times it set.
    void keepAttempt(Attempt& attempt);

    std::optional<UserRecord> userByDigest(const std::string& digest) override;
    std::optional<UserRecord> userByPublicId(const std::string& publicId) override;
    UserRecord insertUser(const std::string& digest, const std::string& publicId, const std::string& name,
                          const std::string& imageUrl, Millis now) override;
    void updateUserProfile(std::int64_t userId, const std::string& name, const std::string& imageUrl) override;
    void setTelegramId(std::int64_t userId, const std::string& telegramId) override;
    void setLastSeen(std::int64_t userId, Millis at) override;

    std::optional<TeamRecord> teamByHash(const std::string& hash) override;
    TeamRecord insertTeam(const std::string& hash, const std::string& name, std::int64_t ownerId, Millis now) override;
    void renameTeam(std::int64_t teamId, const std::string& name) override;
    void deleteTeam(std::int64_t teamId) override;

    int teamCountOf(std::int64_t userId) override;
    int memberCountOf(std::int64_t teamId) override;
    std::optional<MembershipRecord> membership(std::int64_t teamId, std::int64_t userId) override;
    void addMember(std::int64_t teamId, std::int64_t userId, Millis now) override;
    void removeMember(std::int64_t teamId, std::int64_t userId) override;
    void setStatus(std::int64_t teamId, std::int64_t userId, int status, Millis at) override;

    bool isBlocked(std::int64_t teamId, std::int64_t userId) override;
    void block(std::int64_t teamId, std::int64_t userId) override;

    std::vector<TeamRecord> teamsOf(std::int64_t userId) override;
    std::vector<MemberRecord> membersOf(std::int64_t teamId) override;
    std::optional<UserTeams> userWithTeamsByDigest(const std::string& digest) override;

    class Connection;
    class Result;
    struct Unit;

private:
    std::unique_ptr<Connection> takeConnection();
    void giveBack(std::unique_ptr<Connection> connection);
    // Runs work once as `unit` on a pooled connection: as one statement, or as a transaction.
    void runUnit(Unit& unit, const std::function<void()>& work);
    // Runs work as the one unit of the attempt under way on this thread.
    void attemptUnit(Attempt& attempt, const std::function<void()>& work);
    // The unit running on this thread.
    Unit& current();
    // The unit and the attempt running on this thread (see the .cpp), and the wait for an
    // attempt's rows, which carries them to the thread that goes on.
    static Unit* threadUnit();
    static void setThreadUnit(Unit* unit);
    static Attempt* threadAttempt();
    static void setThreadAttempt(Attempt* attempt);
    static void awaitRows(Attempt& attempt);
    // The connection of the unit running on this thread, for its next statement that reads
    // (`writes` false) or writes. A unit without a transaction has room for one statement
    // that reads: anything more lets it go, to run again as a transaction.
    Connection& next(bool writes);
    Connection& reading() { return next(false); }
    Connection& writing() { return next(true); }
    void migrate();
    // The later of `stored` and the time kept in memory, if any.
    std::optional<Millis> pendingLastSeen(std::int64_t userId, std::optional<Millis> stored);
    // Keeps the times a unit set once it succeeded.
    void keepLastSeen(const std::unordered_map<std::int64_t, Millis>& times);
    std::optional<UserRecord> userWhere(const char* sql, const std::string& key);
    // Records from rows of a statement's answer, the columns in the order the statements
    // here select them (a team's and a member's from column `first`).
    UserRecord userFrom(const Result& rows, int row);
    static TeamRecord teamFrom(const Result& rows, int row, int first);
    MemberRecord memberFrom(const Result& rows, int row, int first);

    PostgresConnector m_connector;
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::atomic<long long> m_retries { 0 };
    std::atomic<long long> m_singleStatementUnits { 0 };
    std::atomic<long long> m_statements { 0 };
    // Last-seen times not yet written (or being written), the latest of each user.
    mutable std::mutex m_seenMutex;
    std::unordered_map<std::int64_t, Millis> m_seenUnwritten;
    // One flush at a time: the flusher's and a caller's.
    std::mutex m_flushMutex;
    std::unique_ptr<PeriodicTask> m_flusher;
};

} // namespace bserver
