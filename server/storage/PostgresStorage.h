#pragma once

#include "storage/Storage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bserver {

// Storage in a PostgreSQL database shared by any number of server processes. Each
// transact() takes a connection of its own from a pool (so there are at most as many
// connections as threads calling it at once, one per worker thread) and runs the work as a
// SERIALIZABLE transaction: whenever PostgreSQL reports a serialisation failure or a
// deadlock, the transaction is rolled back and the work runs again, so every rule that reads
// and then writes holds across processes exactly as it does in one. A connection found
// broken (the database restarted) is opened again and the work retried, unless it broke
// during COMMIT, when the outcome is unknown and the call fails. Statements are prepared
// once per connection and take their values as bound parameters. The schema is created and
// migrated when the storage is opened, under an advisory lock so that processes starting
// together migrate once. Last-seen times are the exception to one unit per request: they
// are written just after the unit commits, and read back within it. Round trips are few:
// BEGIN goes out with the unit's first statement, the last-seen writes with its COMMIT, and
// userWithTeamsByDigest() reads a user's whole board at once.
class PostgresStorage final : public Storage {
public:
    // `conninfo` is a libpq connection string or a postgresql:// (postgres://) URI.
    explicit PostgresStorage(std::string conninfo);
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    // True for a --db value that names a PostgreSQL database rather than an SQLite file.
    static bool isDatabaseUri(const std::string& db);
    // The URI with any password replaced by "***", fit for a log line.
    static std::string redactedUri(const std::string& uri);

    // Version of the schema the database holds.
    int schemaVersion();
    // Times a transaction has been run again after a serialisation failure, deadlock or
    // lost connection, since the storage was opened.
    long long retries() const;

    void transact(const std::function<void()>& work) override;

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

private:
    std::unique_ptr<Connection> takeConnection();
    void giveBack(std::unique_ptr<Connection> connection);
    // The connection of the transaction running on this thread.
    Connection& current();
    void migrate();
    // `stored`, or the time set by this transaction when later.
    std::optional<Millis> pendingLastSeen(std::int64_t userId, std::optional<Millis> stored);
    std::optional<UserRecord> userWhere(const char* sql, const std::string& key);
    // Records from rows of a statement's answer, the columns in the order the statements
    // here select them (a member's from column `first`).
    UserRecord userFrom(const Result& rows, int row);
    static TeamRecord teamFrom(const Result& rows, int row);
    MemberRecord memberFrom(const Result& rows, int row, int first);

    std::string m_conninfo;
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::atomic<long long> m_retries { 0 };
};

} // namespace bserver
