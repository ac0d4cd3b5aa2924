#pragma once

#include "storage/PeriodicTask.h"
#include "storage/Storage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bserver {

// Storage in one SQLite file in WAL mode. Statements are prepared once per connection and
// always take their values as bound parameters. The schema is created and migrated when the
// file is opened.
//
// A unit that only reads runs first on a reader connection of its own (one per concurrent
// caller, kept for the next), in a read transaction: it waits for no writer and no other
// reader. A unit that writes (or fails) there is let go and runs again on the one writing
// connection, which has the last word.
//
// Group commit on the writer: transact() calls that arrive while a transaction runs queue
// up, and the next transaction runs all of them, each inside a savepoint of its own, under
// one COMMIT. So the writes of concurrent requests cost one commit (one write to the WAL)
// between them. A unit that fails is rolled back to its savepoint alone and rethrown to its
// caller; every caller returns only after the COMMIT that holds its unit, so nothing is
// answered before it is stored.
//
// Last-seen times are the exception, as they are for PostgreSQL: a request that only marks
// its user as seen should not cost a write to the WAL. They are kept in memory, where every
// read finds them, and written with the next transaction once a second, by a transaction of
// their own when no other comes within that second, and when the storage closes: a killed
// process forgets at most the last second of them.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    // Version of the schema the file holds after opening.
    int schemaVersion();

    void transact(const std::function<void()>& work) override;
    long long statementCount() const override;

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

    class Statement;

private:
    struct Pending;
    struct ReadUnit;
    // One connection and the statements prepared on it.
    struct Handle {
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();
        sqlite3* db = nullptr;
        std::map<const char*, sqlite3_stmt*> statements;
    };

    // Runs work on a reader; false when it has to run on the writer (it writes, or failed).
    bool tryReading(const std::function<void()>& work);
    // Runs work on the writer, committed together with the units queued meanwhile.
    void transactWriting(const std::function<void()>& work);
    // Runs the units as one transaction and records each one's outcome.
    void commitTogether(const std::vector<Pending*>& batch);
    // The unit the calling thread runs on a reader of this storage, if any.
    ReadUnit* readUnit() const;
    // Lets a unit on a reader go, to run again on the writer.
    void requireWriter();
    std::unique_ptr<Handle> takeReader();

    // The connection the calling thread's unit runs on.
    Handle& handle();
    // A statement that reads or writes data (counted), and one from the same cache that the
    // storage runs for itself (transaction control, housekeeping).
    Statement prepare(const char* sql);
    Statement cached(const char* sql);
    void exec(const char* sql);
    // Runs a statement without rows (BEGIN, COMMIT, SAVEPOINT ...) from the statement cache.
    void control(const char* sql);
    void migrate();
    std::optional<UserRecord> userWhere(const char* sql, const std::string& key);
    // `stored`, or the time kept in memory when there is one.
    std::optional<Millis> seen(std::int64_t userId, std::optional<Millis> stored) const;
    // The member in the statement's columns from `first` on: user id, public id, name,
    // image address, status, status time, last seen.
    MemberRecord memberAt(Statement& st, int first) const;
    // Writes `times` inside the running transaction.
    void writeSeen(const std::unordered_map<std::int64_t, Millis>& times);
    // Writes the last-seen times kept in memory, as a transaction of their own; run once a
    // second by m_flusher.
    void flushSeen();

    static thread_local ReadUnit* t_readUnit;

    // Declared first, closed last: the last connection to close checkpoints the WAL.
    Handle m_writer;
    std::string m_path;
    // Readers not in use; none for a database in memory, which no second connection sees.
    bool m_readers = false;
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<Handle>> m_idleReaders;
    // Serialises the units on the writer.
    std::mutex m_mutex;
    // Units waiting for the next transaction, and whether a caller is committing.
    std::mutex m_queueMutex;
    std::vector<Pending*> m_queue;
    bool m_committing = false;
    // Last-seen times set by the running unit on the writer and by the units of the running
    // batch before it (under m_mutex), and committed but not yet written (under m_seenMutex).
    std::unordered_map<std::int64_t, Millis> m_seenByUnit;
    std::unordered_map<std::int64_t, Millis> m_seenByBatch;
    mutable std::mutex m_seenMutex;
    std::unordered_map<std::int64_t, Millis> m_seenUnwritten;
    std::chrono::steady_clock::time_point m_seenWrittenAt;
    // Set by the flushing unit: the next COMMIT writes the times whatever their age.
    bool m_seenFlushDue = false;
    std::unique_ptr<PeriodicTask> m_flusher;
    std::atomic<long long> m_statements { 0 };
};

} // namespace bserver
