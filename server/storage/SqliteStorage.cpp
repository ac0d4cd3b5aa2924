/*
 * Stores users, teams and memberships in SQLite, running a unit of work first on a pooled
 * read-only connection and, when it writes or fails there, again from the start on the single
 * writer. Callers of the writer queue up, and one of them, the lead, commits the queue as one
 * transaction. The record methods reach whichever connection the thread's unit uses through
 * handle(). Last-seen times pass from unit to batch to m_seenUnwritten in memory and reach the
 * users table about once a second.
 */
#include "storage/SqliteStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace bserver {

namespace {

// Longest a last-seen time waits in memory before it is written.
constexpr std::chrono::seconds kSeenInterval { 1 };

// Call it before anything else touches db, since sqlite3_errmsg describes the latest call. A null
// db means SQLite could not allocate the connection.
[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Each entry moves the schema from version index to index + 1 and records the new version.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE users (
        id           INTEGER PRIMARY KEY,
        digest       TEXT NOT NULL UNIQUE,
        public_id    TEXT NOT NULL UNIQUE,
        name         TEXT NOT NULL,
        image_url    TEXT NOT NULL,
        telegram_id  TEXT NOT NULL DEFAULT '',
        created_at   INTEGER NOT NULL,
        last_seen_at INTEGER
    );
    CREATE TABLE teams (
        id         INTEGER PRIMARY KEY,
        hash       TEXT NOT NULL UNIQUE,
        name       TEXT NOT NULL,
        owner_id   INTEGER NOT NULL REFERENCES users(id),
        created_at INTEGER NOT NULL
    );
    CREATE TABLE members (
        id        INTEGER PRIMARY KEY,
        team_id   INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
        user_id   INTEGER NOT NULL REFERENCES users(id),
        joined_at INTEGER NOT NULL,
        status    INTEGER NOT NULL DEFAULT 0,
        status_at INTEGER NOT NULL,
        UNIQUE (team_id, user_id)
    );
    CREATE INDEX members_by_user ON members(user_id);
    CREATE TABLE blocks (
        team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
        user_id INTEGER NOT NULL REFERENCES users(id),
        PRIMARY KEY (team_id, user_id)
    ) WITHOUT ROWID;
    PRAGMA user_version = 1;
    )sql",
};

} // namespace

// A cached prepared statement in use: binds by position, steps, reads columns, and is
// reset (bindings cleared) when it goes out of scope.
class SqliteStorage::Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt)
        : m_db(db)
        , m_stmt(stmt)
    { }
    // A copy would reset the statement under its twin. cached() can still return by value, as
    // C++17 builds the result in place.
    Statement(const Statement&) = delete;
    ~Statement()
    {
        // Ends a read that stopped before its last row, which would otherwise keep its snapshot
        // open. The return code repeats the last step's error, so it is ignored.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    // Positions count from 1 and follow the order of the calls: bind(at).bind(userId) fills the
    // first ? with at and the second with userId.
    Statement& bind(std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, ++m_index, value));
        return *this;
    }
    Statement& bind(const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes now, so value need not outlive the call.
        check(sqlite3_bind_text(m_stmt, ++m_index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        // After SQLITE_DONE another step would start the statement over, so callers stop at the
        // first false.
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db, "query failed");
    }
    void run()
    {
        while (step()) { }
    }
    // Runs a statement that yields no rows; false when it fails (the error stays readable
    // through sqlite3_errmsg until the statement is reset).
    bool tryRun() { return sqlite3_step(m_stmt) == SQLITE_DONE; }

    std::int64_t integer(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::optional<std::int64_t> optionalInteger(int column)
    {
        // Asked before reading, because SQLite would turn NULL into 0, a time like any other.
        if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
            return std::nullopt;
        return integer(column);
    }
    std::string text(int column)
    {
        // The text is fetched before its byte count, since the fetch may convert the value and
        // change its length.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(m_db, "bind failed");
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    int m_index = 0;
};

// What a unit on a reader leaves behind: the last-seen times it set, and whether it has to
// run on the writer.
struct SqliteStorage::ReadUnit {
    const SqliteStorage* storage = nullptr;
    Handle* reader = nullptr;
    std::unordered_map<std::int64_t, Millis> seen;
    bool needsWriter = false;
};

thread_local SqliteStorage::ReadUnit* SqliteStorage::t_readUnit = nullptr;

SqliteStorage::Handle::~Handle()
{
    // Finalized first: sqlite3_close refuses a connection that still has statements and leaves it
    // open.
    for (auto& [sql, stmt] : statements)
        sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Readers are ruled out for an empty path and for :memory:, where a second connection would open a
// database of its own, and for file: names, which are not plain paths. So board.db gets readers,
// while :memory: does all its work on the writer.
SqliteStorage::SqliteStorage(const std::string& path)
    : m_path(path)
    , m_readers(!path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0)
{
    // The file is made for this user alone, whatever the umask; SQLite gives its -wal and -shm
    // files the same mode.
    if (m_readers) {
        // O_EXCL makes this fail for an existing file, whose mode is thus left alone. A failure is
        // passed over: the SQLite open below reports a path it cannot use.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fchmod(fd, 0600);
            ::close(fd);
        }
    }
    sqlite3*& db = m_writer.db;
    // NOMUTEX leaves locking to this class: while the flusher runs, m_mutex lets one thread at a
    // time use the writer.
    int rc
        = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        throw std::runtime_error("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    // WAL keeps every committed transaction across a killed process; NORMAL syncs at
    // checkpoints, so only a power loss can drop the last commits, never corrupt the file.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Off by default and set per connection; deleteTeam() relies on it for its cascades. SQLite
    // ignores it inside a transaction, so it comes before migrate().
    exec("PRAGMA foreign_keys=ON");
    migrate();
    m_flusher = std::make_unique<PeriodicTask>(kSeenInterval, [this] { flushSeen(); });
}

SqliteStorage::~SqliteStorage()
{
    // The flusher goes first, because the lines below use the writer and m_seenUnwritten without
    // their locks.
    m_flusher.reset();
    if (!m_seenUnwritten.empty()) {
        // An exception must not leave a destructor, so times that cannot be written here are given
        // up.
        try {
            control("BEGIN IMMEDIATE");
            writeSeen(m_seenUnwritten);
            control("COMMIT");
        } catch (...) {
            sqlite3_exec(m_writer.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
}

// Runs on the writer whatever the thread's unit, and takes a script of several statements, which
// cached() cannot: it compiles the first one alone.
void SqliteStorage::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_writer.db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("statement failed: ") + message);
    }
}

// Goes through handle(), so BEGIN and COMMIT reach the reader in tryReading() and the writer in
// commitTogether().
void SqliteStorage::control(const char* sql)
{
    auto st = cached(sql);
    if (!st.tryRun())
        throw std::runtime_error(std::string("statement failed: ") + sqlite3_errmsg(handle().db));
}

SqliteStorage::ReadUnit* SqliteStorage::readUnit() const
{
    return t_readUnit && t_readUnit->storage == this ? t_readUnit : nullptr;
}

SqliteStorage::Handle& SqliteStorage::handle()
{
    auto* unit = readUnit();
    return unit ? *unit->reader : m_writer;
}

void SqliteStorage::requireWriter()
{
    if (auto* unit = readUnit()) {
        // Recorded too, should the unit catch what is thrown.
        unit->needsWriter = true;
        // Stops the unit before its write reaches the read-only connection; tryReading() swallows
        // this and the writer runs the unit again.
        throw std::logic_error("a unit on a reader writes");
    }
}

SqliteStorage::Statement SqliteStorage::prepare(const char* sql)
{
    m_statements.fetch_add(1, std::memory_order_relaxed);
    return cached(sql);
}

long long SqliteStorage::statementCount() const { return m_statements.load(std::memory_order_relaxed); }

// Keep at most one Statement per SQL text alive on a connection: a second would share the prepared
// statement and reset it under the first.
SqliteStorage::Statement SqliteStorage::cached(const char* sql)
{
    auto& [db, statements] = handle();
    auto it = statements.find(sql);
    if (it == statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(db, "prepare failed");
        it = statements.emplace(sql, stmt).first;
    }
    return Statement(db, it->second);
}

int SqliteStorage::schemaVersion()
{
    std::lock_guard lock(m_mutex);
    auto st = cached("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

// Takes one version per pass and per transaction. A new file holds 0: the first pass runs
// kMigrations[0], which sets 1, and the second finds 1 equal to latest and returns.
void SqliteStorage::migrate()
{
    constexpr int latest = static_cast<int>(std::size(kMigrations));
    for (;;) {
        // Takes the write lock before the version is read, so two processes opening the file
        // cannot both run the same step.
        exec("BEGIN IMMEDIATE");
        try {
            int version = 0;
            {
                auto st = cached("PRAGMA user_version");
                if (st.step())
                    version = static_cast<int>(st.integer(0));
            }
            // Checked first because version then serves as an index into kMigrations.
            if (version > latest)
                throw std::runtime_error("database schema " + std::to_string(version)
                                         + " is newer than this server knows");
            if (version == latest) {
                exec("COMMIT");
                return;
            }
            // The script sets user_version itself, so tables and version commit or roll back
            // together.
            exec(kMigrations[version]);
            exec("COMMIT");
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }
}

// One caller's place in the queue, on that caller's stack; the queue's pointer stays good because
// the caller waits until its unit is settled.
struct SqliteStorage::Pending {
    enum State {
        Waiting,
        Done,
        Lead
    };
    const std::function<void()>* work = nullptr;
    std::exception_ptr error;
    // Both guarded by m_queueMutex. A waiting caller sleeps rather than spins: on a machine
    // with few cores a spinning waiter takes the time the committing thread needs.
    State state = Waiting;
    std::condition_variable changed;
};

std::unique_ptr<SqliteStorage::Handle> SqliteStorage::takeReader()
{
    {
        std::lock_guard lock(m_readersMutex);
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
    }
    // Opened outside the lock, so a slow open holds up no other unit. Readers go back to the pool
    // and stay there, so it grows to the number used at once.
    auto reader = std::make_unique<Handle>();
    if (sqlite3_open_v2(m_path.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(reader->db, "cannot open a reader");
    sqlite3_busy_timeout(reader->db, 5000);
    return reader;
}

// work may run twice, on a reader and then on the writer, so its second run must replace whatever
// the first left in the caller's variables.
void SqliteStorage::transact(const std::function<void()>& work)
{
    if (!tryReading(work))
        transactWriting(work);
}

// Returns true when work ran to its end on a reader and needed no write. Its errors are dropped,
// for the writer's run to report.
bool SqliteStorage::tryReading(const std::function<void()>& work)
{
    if (!m_readers)
        return false;
    std::unique_ptr<Handle> reader;
    try {
        reader = takeReader();
    } catch (...) {
        return false;
    }
    ReadUnit unit;
    unit.storage = this;
    unit.reader = reader.get();
    t_readUnit = &unit;
    bool done = false;
    try {
        // One snapshot for the whole unit.
        control("BEGIN");
        work();
        // Looks at the flag too, as work may have caught what requireWriter() threw.
        done = !unit.needsWriter;
    } catch (...) {
        // It writes, or failed: the writer runs it again and has the last word.
    }
    // Autocommit is off while a transaction is open, so a failed BEGIN skips this. Ending it frees
    // the snapshot; a pooled reader would otherwise show old data to its next unit. It comes
    // before t_readUnit is cleared, as control() needs that to find the reader.
    if (!sqlite3_get_autocommit(reader->db)) {
        try {
            control("COMMIT");
        } catch (...) {
            sqlite3_exec(reader->db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    t_readUnit = nullptr;
    {
        std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(std::move(reader));
    }
    // Times of an unfinished unit are dropped, since the writer's run can set them again.
    if (done && !unit.seen.empty()) {
        std::lock_guard lock(m_seenMutex);
        for (const auto& [userId, at] : unit.seen)
            m_seenUnwritten[userId] = at;
    }
    return done;
}

// Say A finds no commit under way and leads. B and C queue while A commits; A then makes B the
// lead, and B commits itself and C in one transaction.
void SqliteStorage::transactWriting(const std::function<void()>& work)
{
    Pending mine;
    mine.work = &work;
    {
        std::unique_lock lock(m_queueMutex);
        m_queue.push_back(&mine);
        if (m_committing) {
            // Another caller commits; it either takes this unit along or hands over the lead.
            mine.changed.wait(lock, [&] { return mine.state != Pending::Waiting; });
        } else {
            m_committing = true;
            mine.state = Pending::Lead;
        }
    }
    if (mine.state == Pending::Lead) {
        // Runs everything queued, this unit included, as one transaction.
        std::vector<Pending*> batch;
        {
            std::lock_guard lock(m_queueMutex);
            batch.swap(m_queue);
        }
        // Failures come back in each Pending's error: a throw from here would leave m_committing
        // set and the waiters asleep.
        commitTogether(batch);
        std::lock_guard lock(m_queueMutex);
        // Each waiter is woken under the lock, so it cannot return (and its unit go) before.
        for (Pending* pending : batch) {
            if (pending != &mine) {
                pending->state = Pending::Done;
                pending->changed.notify_one();
            }
        }
        // Units that came in meanwhile: their first caller commits them next.
        if (m_queue.empty()) {
            m_committing = false;
        } else {
            // m_committing stays true, so callers arriving before the new lead wakes still queue
            // behind it.
            m_queue.front()->state = Pending::Lead;
            m_queue.front()->changed.notify_one();
        }
    }
    if (mine.error)
        std::rethrow_exception(mine.error);
}

void SqliteStorage::commitTogether(const std::vector<Pending*>& batch)
{
    std::lock_guard lock(m_mutex);
    auto rollBack = [this] {
        // SQLite may have rolled back by itself after a grave error; a ROLLBACK would then fail.
        if (!sqlite3_get_autocommit(m_writer.db))
            sqlite3_exec(m_writer.db, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    // Runs one unit; the last-seen times it set count once it succeeded.
    auto run = [this](Pending& pending) {
        m_seenByUnit.clear();
        try {
            (*pending.work)();
        } catch (...) {
            pending.error = std::current_exception();
            m_seenByUnit.clear();
            return false;
        }
        for (const auto& [userId, at] : m_seenByUnit)
            m_seenByBatch[userId] = at;
        m_seenByUnit.clear();
        return true;
    };
    // Commits; the last-seen times kept in memory go along once a second.
    auto commit = [this] {
        const auto now = std::chrono::steady_clock::now();
        // m_seenFlushDue comes from flushSeen(), whose otherwise empty unit forces the write even
        // if a second has not yet passed.
        const bool due = m_seenFlushDue || now - m_seenWrittenAt >= kSeenInterval;
        std::unordered_map<std::int64_t, Millis> writing;
        if (due) {
            {
                std::lock_guard seenLock(m_seenMutex);
                writing = m_seenUnwritten;
            }
            for (const auto& [userId, at] : m_seenByBatch)
                writing[userId] = at;
            writeSeen(writing);
        }
        // What follows must wait for the commit: if it throws, m_seenUnwritten still holds its
        // times for a later try.
        control("COMMIT");
        m_seenFlushDue = false;
        std::lock_guard seenLock(m_seenMutex);
        for (const auto& [userId, at] : m_seenByBatch)
            m_seenUnwritten[userId] = at;
        m_seenByBatch.clear();
        if (due) {
            m_seenWrittenAt = now;
            // A reader may have set a later time meanwhile: that one stays.
            for (const auto& [userId, at] : writing) {
                // Say user 7, untouched by this batch, was copied at 1000 and a reader then set
                // 1500: the values differ, so 1500 waits for the next write.
                if (auto found = m_seenUnwritten.find(userId); found != m_seenUnwritten.end() && found->second == at)
                    m_seenUnwritten.erase(found);
            }
        }
    };
    try {
        // Takes the write lock before a unit runs, so a busy database fails the batch here, with
        // nothing to roll back.
        control("BEGIN IMMEDIATE");
    } catch (...) {
        for (Pending* pending : batch)
            pending->error = std::current_exception();
        return;
    }
    if (batch.size() == 1) {
        // Alone: the transaction is the unit, no savepoint needed.
        try {
            if (run(*batch.front()))
                commit();
            else
                rollBack();
        } catch (...) {
            batch.front()->error = std::current_exception();
            rollBack();
        }
        m_seenByBatch.clear();
        return;
    }
    try {
        for (Pending* pending : batch) {
            control("SAVEPOINT unit");
            // ROLLBACK TO undoes this unit alone but keeps the savepoint, so RELEASE follows
            // either way.
            if (!run(*pending))
                sqlite3_exec(m_writer.db, "ROLLBACK TO unit", nullptr, nullptr, nullptr);
            control("RELEASE unit");
        }
        commit();
    } catch (...) {
        // Nothing of the batch was committed: every unit fails.
        const auto failed = std::current_exception();
        rollBack();
        // Units that failed by themselves keep their own error.
        for (Pending* pending : batch) {
            if (!pending->error)
                pending->error = failed;
        }
    }
    m_seenByBatch.clear();
}

// Needs an open transaction on the writer. An id without a row updates nothing.
void SqliteStorage::writeSeen(const std::unordered_map<std::int64_t, Millis>& times)
{
    for (const auto& [userId, at] : times)
        cached("UPDATE users SET last_seen_at = ? WHERE id = ?").bind(at).bind(userId).run();
}

void SqliteStorage::flushSeen()
{
    {
        std::lock_guard lock(m_seenMutex);
        if (m_seenUnwritten.empty())
            return;
    }
    // A quiet server writes its last-seen times too. When that fails they stay in memory for
    // the next one.
    try {
        // Called without m_seenMutex, which the commit takes itself. It skips the readers, since
        // m_seenFlushDue belongs to the writer's side, under m_mutex.
        transactWriting([this] { m_seenFlushDue = true; });
    } catch (...) { }
}

// Looks in the unit, the batch, the times in memory and then stored; the first hit wins, without
// comparing times. With 2000 in memory and 1000 stored, the answer is 2000.
std::optional<Millis> SqliteStorage::seen(std::int64_t userId, std::optional<Millis> stored) const
{
    using Times = std::unordered_map<std::int64_t, Millis>;
    const Times* own[] = { &m_seenByUnit, &m_seenByBatch };
    // A reader must not look at the writer's two maps, which m_mutex guards.
    if (auto* unit = readUnit())
        own[0] = own[1] = &unit->seen;
    for (const Times* times : own) {
        if (auto found = times->find(userId); found != times->end())
            return found->second;
    }
    std::lock_guard lock(m_seenMutex);
    if (auto found = m_seenUnwritten.find(userId); found != m_seenUnwritten.end())
        return found->second;
    return stored;
}

// sql must select these six columns in this order and match at most one row, as the UNIQUE digest
// and public_id do.
std::optional<UserRecord> SqliteStorage::userWhere(const char* sql, const std::string& key)
{
    auto st = prepare(sql);
    st.bind(key);
    if (!st.step())
        return std::nullopt;
    UserRecord user;
    user.id = st.integer(0);
    user.publicId = st.text(1);
    user.name = st.text(2);
    user.imageUrl = st.text(3);
    user.telegramId = st.text(4);
    user.lastSeen = seen(user.id, st.optionalInteger(5));
    return user;
}

std::optional<UserRecord> SqliteStorage::userByDigest(const std::string& digest)
{
    return userWhere("SELECT id, public_id, name, image_url, telegram_id, last_seen_at FROM users WHERE digest = ?",
                     digest);
}

std::optional<UserRecord> SqliteStorage::userByPublicId(const std::string& publicId)
{
    return userWhere("SELECT id, public_id, name, image_url, telegram_id, last_seen_at FROM users WHERE public_id = ?",
                     publicId);
}

UserRecord SqliteStorage::insertUser(const std::string& digest, const std::string& publicId, const std::string& name,
                                     const std::string& imageUrl, Millis now)
{
    // A digest or public_id already present breaks its UNIQUE rule, so run() throws.
    requireWriter();
    prepare("INSERT INTO users (digest, public_id, name, image_url, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(digest)
        .bind(publicId)
        .bind(name)
        .bind(imageUrl)
        .bind(now)
        .run();
    UserRecord user;
    // id is the rowid, so SQLite reports the one just given; it must be read before another
    // insert.
    user.id = sqlite3_last_insert_rowid(m_writer.db);
    user.publicId = publicId;
    user.name = name;
    user.imageUrl = imageUrl;
    return user;
}

void SqliteStorage::updateUserProfile(std::int64_t userId, const std::string& name, const std::string& imageUrl)
{
    requireWriter();
    prepare("UPDATE users SET name = ?, image_url = ? WHERE id = ?").bind(name).bind(imageUrl).bind(userId).run();
}

void SqliteStorage::setTelegramId(std::int64_t userId, const std::string& telegramId)
{
    requireWriter();
    prepare("UPDATE users SET telegram_id = ? WHERE id = ?").bind(telegramId).bind(userId).run();
}

void SqliteStorage::setLastSeen(std::int64_t userId, Millis at)
{
    // Asks for no writer: a unit that reads and sets a last-seen time can stay on a reader.
    auto* unit = readUnit();
    (unit ? unit->seen : m_seenByUnit)[userId] = at;
}

std::optional<TeamRecord> SqliteStorage::teamByHash(const std::string& hash)
{
    auto st = prepare("SELECT t.id, t.hash, t.name, t.owner_id, u.public_id FROM teams t "
                      "JOIN users u ON u.id = t.owner_id WHERE t.hash = ?");
    st.bind(hash);
    if (!st.step())
        return std::nullopt;
    return TeamRecord { st.integer(0), st.text(1), st.text(2), st.integer(3), st.text(4) };
}

TeamRecord SqliteStorage::insertTeam(const std::string& hash, const std::string& name, std::int64_t ownerId, Millis now)
{
    requireWriter();
    prepare("INSERT INTO teams (hash, name, owner_id, created_at) VALUES (?, ?, ?, ?)")
        .bind(hash)
        .bind(name)
        .bind(ownerId)
        .bind(now)
        .run();
    std::int64_t id = sqlite3_last_insert_rowid(m_writer.db);
    auto st = prepare("SELECT public_id FROM users WHERE id = ?");
    st.bind(ownerId);
    return TeamRecord { id, hash, name, ownerId, st.step() ? st.text(0) : std::string() };
}

void SqliteStorage::renameTeam(std::int64_t teamId, const std::string& name)
{
    requireWriter();
    prepare("UPDATE teams SET name = ? WHERE id = ?").bind(name).bind(teamId).run();
}

void SqliteStorage::deleteTeam(std::int64_t teamId)
{
    requireWriter();
    // The team's rows in members and blocks go with it through ON DELETE CASCADE.
    prepare("DELETE FROM teams WHERE id = ?").bind(teamId).run();
}

int SqliteStorage::teamCountOf(std::int64_t userId)
{
    auto st = prepare("SELECT COUNT(*) FROM members WHERE user_id = ?");
    st.bind(userId);
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

int SqliteStorage::memberCountOf(std::int64_t teamId)
{
    auto st = prepare("SELECT COUNT(*) FROM members WHERE team_id = ?");
    st.bind(teamId);
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

std::optional<MembershipRecord> SqliteStorage::membership(std::int64_t teamId, std::int64_t userId)
{
    auto st = prepare("SELECT status, status_at FROM members WHERE team_id = ? AND user_id = ?");
    st.bind(teamId).bind(userId);
    if (!st.step())
        return std::nullopt;
    return MembershipRecord { static_cast<int>(st.integer(0)), st.integer(1) };
}

void SqliteStorage::addMember(std::int64_t teamId, std::int64_t userId, Millis now)
{
    // Adding a member twice breaks UNIQUE (team_id, user_id) and throws.
    requireWriter();
    // A new member has no status yet; its time 0 lets any status a board sends replace it.
    prepare("INSERT INTO members (team_id, user_id, joined_at, status, status_at) VALUES (?, ?, ?, ?, 0)")
        .bind(teamId)
        .bind(userId)
        .bind(now)
        .bind(toInt(StatusCode::None))
        .run();
}

void SqliteStorage::removeMember(std::int64_t teamId, std::int64_t userId)
{
    requireWriter();
    prepare("DELETE FROM members WHERE team_id = ? AND user_id = ?").bind(teamId).bind(userId).run();
}

void SqliteStorage::setStatus(std::int64_t teamId, std::int64_t userId, int status, Millis at)
{
    requireWriter();
    // Overwrites whatever is stored, without comparing at with status_at; order is the caller's
    // concern.
    prepare("UPDATE members SET status = ?, status_at = ? WHERE team_id = ? AND user_id = ?")
        .bind(status)
        .bind(at)
        .bind(teamId)
        .bind(userId)
        .run();
}

bool SqliteStorage::isBlocked(std::int64_t teamId, std::int64_t userId)
{
    auto st = prepare("SELECT 1 FROM blocks WHERE team_id = ? AND user_id = ?");
    st.bind(teamId).bind(userId);
    return st.step();
}

void SqliteStorage::block(std::int64_t teamId, std::int64_t userId)
{
    requireWriter();
    // OR IGNORE makes a repeated block a no-op.
    prepare("INSERT OR IGNORE INTO blocks (team_id, user_id) VALUES (?, ?)").bind(teamId).bind(userId).run();
}

std::vector<TeamRecord> SqliteStorage::teamsOf(std::int64_t userId)
{
    auto st = prepare("SELECT t.id, t.hash, t.name, t.owner_id, o.public_id FROM members m "
                      "JOIN teams t ON t.id = m.team_id JOIN users o ON o.id = t.owner_id "
                      "WHERE m.user_id = ? ORDER BY m.id");
    st.bind(userId);
    std::vector<TeamRecord> teams;
    while (st.step())
        teams.push_back(TeamRecord { st.integer(0), st.text(1), st.text(2), st.integer(3), st.text(4) });
    return teams;
}

std::vector<MemberRecord> SqliteStorage::membersOf(std::int64_t teamId)
{
    auto st = prepare("SELECT u.id, u.public_id, u.name, u.image_url, m.status, m.status_at, u.last_seen_at "
                      "FROM members m JOIN users u ON u.id = m.user_id WHERE m.team_id = ? ORDER BY m.id");
    st.bind(teamId);
    std::vector<MemberRecord> members;
    while (st.step())
        members.push_back(memberAt(st, 0));
    return members;
}

// Reads seven columns from first on: with first 6, as in userWithTeamsByDigest(), the status is
// column 10 and last_seen_at column 12.
MemberRecord SqliteStorage::memberAt(Statement& st, int first) const
{
    MemberRecord member;
    member.userId = st.integer(first);
    member.publicId = st.text(first + 1);
    member.name = st.text(first + 2);
    member.imageUrl = st.text(first + 3);
    member.membership = { static_cast<int>(st.integer(first + 4)), st.integer(first + 5) };
    member.lastSeen = seen(member.userId, st.optionalInteger(first + 6));
    return member;
}

std::optional<UserTeams> SqliteStorage::userWithTeamsByDigest(const std::string& digest)
{
    auto user = userByDigest(digest);
    if (!user)
        return std::nullopt;
    // The teams and their members in one statement. The teams come in the order the user
    // joined them; each team's members are put in their order of joining here, which spares
    // the statement a sort.
    auto st = prepare("SELECT t.id, t.hash, t.name, t.owner_id, o.public_id, m.id, "
                      "u.id, u.public_id, u.name, u.image_url, m.status, m.status_at, u.last_seen_at "
                      "FROM members mine JOIN teams t ON t.id = mine.team_id JOIN users o ON o.id = t.owner_id "
                      "JOIN members m ON m.team_id = t.id JOIN users u ON u.id = m.user_id "
                      "WHERE mine.user_id = ? ORDER BY mine.id");
    st.bind(user->id);
    UserTeams out { std::move(*user), {} };
    std::vector<std::vector<std::pair<std::int64_t, MemberRecord>>> joined;
    while (st.step()) {
        // Rows of one team are adjacent, as ORDER BY mine.id gives one run per team, so a changed
        // team id starts a new entry. joined grows in step with out.teams.
        if (out.teams.empty() || out.teams.back().team.id != st.integer(0)) {
            out.teams.push_back(
                TeamMembers { TeamRecord { st.integer(0), st.text(1), st.text(2), st.integer(3), st.text(4) }, {} });
            joined.emplace_back();
        }
        joined.back().emplace_back(st.integer(5), memberAt(st, 6));
    }
    for (std::size_t i = 0; i < joined.size(); ++i) {
        auto& rows = joined[i];
        // Sorts by members.id, the order membersOf() gets from its ORDER BY.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto& members = out.teams[i].members;
        members.reserve(rows.size());
        for (auto& row : rows)
            members.push_back(std::move(row.second));
    }
    return out;
}

} // namespace bserver
