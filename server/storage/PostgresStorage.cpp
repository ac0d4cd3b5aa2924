#include "storage/PostgresStorage.h"

#include "storage/StorageError.h"
#include "storage/PostgresText.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace bserver {

namespace {

// Serialisation failures are retried this often before the request fails; each retry
// waits a little longer (with jitter) so colliding transactions drift apart.
constexpr int kMaxConflictAttempts = 100;
// A broken connection is opened again this often, kReconnectPause apart.
constexpr int kMaxConnectAttempts = 5;
constexpr auto kReconnectPause = std::chrono::milliseconds(200);
// Key of the advisory lock held while migrating.
constexpr long long kMigrationLock = 0x62656e63686c79; // "benchly"

// The transaction lost a conflict with a concurrent one and can simply run again.
struct Conflict : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The connection is gone (the database restarted or the network failed).
struct ConnectionLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each entry moves the schema from version index to index + 1.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE users (
        id           BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        digest       TEXT NOT NULL UNIQUE,
        public_id    TEXT NOT NULL UNIQUE,
        name         TEXT NOT NULL,
        image_url    TEXT NOT NULL,
        telegram_id  TEXT NOT NULL DEFAULT '',
        created_at   BIGINT NOT NULL,
        last_seen_at BIGINT
    );
    CREATE TABLE teams (
        id         BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        hash       TEXT NOT NULL UNIQUE,
        name       TEXT NOT NULL,
        owner_id   BIGINT NOT NULL REFERENCES users(id),
        created_at BIGINT NOT NULL
    );
    CREATE TABLE members (
        id        BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        team_id   BIGINT NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
        user_id   BIGINT NOT NULL REFERENCES users(id),
        joined_at BIGINT NOT NULL,
        status    INTEGER NOT NULL DEFAULT 0,
        status_at BIGINT NOT NULL,
        UNIQUE (team_id, user_id)
    );
    CREATE INDEX members_by_user ON members(user_id);
    CREATE TABLE blocks (
        team_id BIGINT NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
        user_id BIGINT NOT NULL REFERENCES users(id),
        PRIMARY KEY (team_id, user_id)
    );
    )sql",
};

// Longest a last-seen time waits in memory before it is written.
constexpr auto kSeenInterval = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;
// What a unit the database did not do in time fails with.
constexpr const char* kNotInTime = "the database did not answer in time";

// The unit ran out of room without a transaction: it runs again as one.
struct NeedsTransaction : std::logic_error {
    NeedsTransaction()
        : std::logic_error("unit runs again as a transaction")
    { }
};

constexpr const char* kUserByDigest
    = "SELECT id, public_id, name, image_url, telegram_id, last_seen_at FROM users WHERE digest = $1";

// Each time only moves forward, whatever another process wrote meanwhile.
constexpr const char* kWriteLastSeen = "UPDATE users AS u SET last_seen_at = GREATEST(u.last_seen_at, v.at) "
                                       "FROM unnest($1::bigint[], $2::bigint[]) AS v(id, at) WHERE u.id = v.id";

std::int64_t toInteger(const char* text) { return std::strtoll(text, nullptr, 10); }

} // namespace

// The rows of one statement's answer, as text.
class PostgresStorage::Result {
public:
    explicit Result(PGresult* result)
        : m_result(result, PQclear)
    { }
    explicit Result(std::shared_ptr<PGresult> result)
        : m_result(std::move(result))
    { }

    int rows() const { return PQntuples(m_result.get()); }
    bool empty() const { return rows() == 0; }
    std::int64_t integer(int row, int column) const { return toInteger(PQgetvalue(m_result.get(), row, column)); }
    std::optional<std::int64_t> optionalInteger(int row, int column) const
    {
        if (PQgetisnull(m_result.get(), row, column))
            return std::nullopt;
        return integer(row, column);
    }
    std::string text(int row, int column) const
    {
        return std::string(PQgetvalue(m_result.get(), row, column),
                           static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
    }

private:
    std::shared_ptr<PGresult> m_result;
};

// One libpq connection with the statements prepared on it.
class PostgresStorage::Connection {
public:
    explicit Connection(const PostgresConnector& connector)
        : m_conn(connector.connect())
    {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            std::string message = m_conn ? PQerrorMessage(m_conn) : "out of memory";
            PQfinish(m_conn);
            throw ConnectionLost("cannot connect to PostgreSQL: " + trimmed(message));
        }
        PQsetClientEncoding(m_conn, "UTF8");
        // Notices (such as a ROLLBACK after a failed COMMIT) are no news for the log.
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
    }
    // A connection to no database for an attempt (see PostgresStorage::Attempt): its one
    // statement is left to the attempt to send, and answered with the rows the attempt got.
    explicit Connection(Attempt& attempt)
        : m_conn(nullptr)
        , m_attempt(&attempt)
    { }
    Connection(const Connection&) = delete;
    ~Connection() { PQfinish(m_conn); }

    bool isBroken() const { return m_unusable || PQstatus(m_conn) != CONNECTION_OK; }

    // Answers not come by `deadline` are given up: the statement is cancelled, the connection
    // is never used again, and the unit fails as unavailable. COMMIT alone waits on, its
    // outcome being unknown until it answers.
    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }

    // Runs SQL without parameters (one or more statements).
    void command(const char* sql) { check(PQexec(m_conn, sql), sql); }

    // A statement prepared once on this connection, with `params` bound in order ($1, $2 ...).
    struct Statement {
        const char* sql;
        std::vector<std::string> params;
    };

    // Runs the statements in one round trip, after the transaction start left by beginLater(),
    // and hands back their rows in order; the first that fails is thrown.
    std::vector<Result> run(const std::vector<Statement>& statements)
    {
        if (m_attempt)
            return answerAttempt(statements);
        std::vector<Step> steps;
        if (m_begin)
            steps.push_back(Step { m_begin, &kNoValues });
        for (const auto& statement : statements)
            steps.push_back(Step { statement.sql, &statement.params });
        // A refusal before anything was sent leaves the transaction start still to send.
        auto answers = pipeline(steps);
        if (std::exchange(m_begin, nullptr))
            m_open = true;
        std::vector<Result> results;
        const std::size_t first = steps.size() - statements.size();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            auto result = check(answers[i].release(), steps[i].sql);
            if (i >= first)
                results.push_back(std::move(result));
        }
        return results;
    }

    Result run(const char* sql, std::initializer_list<std::string> params)
    {
        return std::move(run({ Statement { sql, params } }).front());
    }

    // Leaves `sql` (the start of a transaction) to go out with the first statement.
    void beginLater(const char* sql) { m_begin = sql; }

    // Commits the transaction. One that never ran a statement was never started and has
    // nothing to commit.
    void commit()
    {
        m_begin = nullptr;
        if (!std::exchange(m_open, false))
            return;
        const Step step { "COMMIT", &kNoValues };
        const auto deadline = std::exchange(m_deadline, Clock::time_point::max());
        auto answers = pipeline({ &step, 1 });
        m_deadline = deadline;
        check(answers[0].release(), "COMMIT");
    }

    // Ends a failed transaction; a broken connection, or one whose transaction never
    // started, needs nothing more.
    void rollbackQuietly()
    {
        m_begin = nullptr;
        if (std::exchange(m_open, false) && !isBroken())
            PQclear(PQexec(m_conn, "ROLLBACK"));
    }

private:
    static std::string trimmed(std::string text)
    {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    Result check(PGresult* result, const char* sql)
    {
        auto status = PQresultStatus(result);
        if (result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK))
            return Result(result);
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        std::string message = trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
        std::string code = state ? state : "";
        PQclear(result);
        if (isBroken())
            throw ConnectionLost("connection to PostgreSQL lost: " + message);
        // 40001 serialization_failure, 40P01 deadlock_detected.
        if (code == "40001" || code == "40P01")
            throw Conflict(message);
        // 55P03 lock_not_available (lock_timeout), 57014 query_canceled (statement_timeout or
        // a cancel).
        if (code == "55P03" || code == "57014")
            throw StorageError(StorageError::Kind::Unavailable, kNotInTime);
        throw std::runtime_error("statement failed (" + code + "): " + message + " in: " + sql);
    }

    using Answer = std::unique_ptr<PGresult, void (*)(PGresult*)>;
    static Answer noAnswer() { return Answer(nullptr, PQclear); }

    // One statement of a pipeline with its values; transaction control too is prepared once,
    // so that it costs the server no parsing.
    struct Step {
        const char* sql;
        const std::vector<std::string>* params;
    };

    // Sends the steps and one sync point together (libpq's pipeline mode) and reads one
    // answer per step: a failed step's error, PGRES_PIPELINE_ABORTED for the steps after it,
    // none for the steps whose answer never came because the connection broke.
    std::vector<Answer> pipeline(std::span<const Step> steps)
    {
        for (const auto& step : steps) {
            // Refused rather than cut short or failing the statement.
            for (const auto& p : *step.params)
                if (const char* refusal = postgresTextRefusal(p))
                    throw StorageError(StorageError::Kind::BadInput, refusal);
        }
        if (!PQenterPipelineMode(m_conn))
            throw ConnectionLost("connection to PostgreSQL unusable: " + trimmed(PQerrorMessage(m_conn)));
        // Statements new to this connection are prepared in the same round trip.
        std::map<const char*, std::string> preparing;
        std::vector<bool> prepares(steps.size(), false);
        bool sent = true;
        for (std::size_t i = 0; i < steps.size() && sent; ++i) {
            const Step& step = steps[i];
            auto known = m_prepared.find(step.sql);
            std::string name;
            if (known != m_prepared.end()) {
                name = known->second;
            } else if (auto pending = preparing.find(step.sql); pending != preparing.end()) {
                name = pending->second;
            } else {
                name = "s" + std::to_string(m_prepared.size() + preparing.size());
                preparing.emplace(step.sql, name);
                prepares[i] = true;
                sent = PQsendPrepare(m_conn, name.c_str(), step.sql, static_cast<int>(step.params->size()), nullptr);
            }
            const char* values[8];
            int lengths[8];
            int n = 0;
            for (const auto& p : *step.params) {
                values[n] = p.c_str();
                lengths[n] = static_cast<int>(p.size());
                ++n;
            }
            sent = sent && PQsendQueryPrepared(m_conn, name.c_str(), n, values, lengths, nullptr, 0);
        }
        sent = sent && PQpipelineSync(m_conn);

        std::vector<Answer> answers;
        bool lost = !sent;
        // Past the deadline the statement under way is cancelled and the connection given up.
        auto awaitInTime = [this] {
            if (awaitAnswer())
                return;
            cancel();
            m_unusable = true;
            throw StorageError(StorageError::Kind::Unavailable, kNotInTime);
        };
        // The next answer and the end of it; none once the connection failed.
        auto next = [&]() -> Answer {
            if (lost)
                return noAnswer();
            awaitInTime();
            Answer answer(PQgetResult(m_conn), PQclear);
            if (!answer)
                lost = true;
            else
                while (PGresult* rest = PQgetResult(m_conn))
                    PQclear(rest);
            if (isBroken())
                lost = true;
            return answer;
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (prepares[i]) {
                Answer prepared = next();
                if (prepared && PQresultStatus(prepared.get()) == PGRES_COMMAND_OK) {
                    m_prepared.emplace(steps[i].sql, preparing[steps[i].sql]);
                } else if (prepared && PQresultStatus(prepared.get()) != PGRES_PIPELINE_ABORTED) {
                    // The statement's own answer says only that the pipeline was aborted.
                    next();
                    answers.push_back(std::move(prepared));
                    continue;
                }
            }
            answers.push_back(next());
        }
        if (!lost) {
            awaitInTime();
            Answer end(PQgetResult(m_conn), PQclear);
            if (!end || PQresultStatus(end.get()) != PGRES_PIPELINE_SYNC)
                lost = true;
        }
        if (lost || !PQexitPipelineMode(m_conn))
            m_unusable = true; // out of step with the server: never used again
        return answers;
    }

    // Waits until the next answer can be read without blocking; false when the deadline came
    // first. A failed connection counts as ready: reading tells of the failure.
    bool awaitAnswer()
    {
        while (PQisBusy(m_conn)) {
            int wait = -1;
            if (m_deadline != Clock::time_point::max()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
                if (left <= 0)
                    return false;
                wait = static_cast<int>(std::min<long long>(left, 60'000));
            }
            pollfd socket { PQsocket(m_conn), POLLIN, 0 };
            const int ready = poll(&socket, 1, wait);
            if ((ready < 0 && errno != EINTR) || (ready > 0 && !PQconsumeInput(m_conn)))
                return true;
        }
        return true;
    }

    // Asks the database to stop the statement under way. Sent from a thread of its own: the
    // request opens a connection of its own, which a lost network could hold for minutes.
    void cancel()
    {
        PGcancel* request = PQgetCancel(m_conn);
        if (!request)
            return;
        std::thread([request] {
            char error[256];
            PQcancel(request, error, sizeof error);
            PQfreeCancel(request);
        }).detach();
    }

    // The statement of an attempt: noted and awaited, then answered from its rows; anything
    // else needs a connection of its own.
    std::vector<Result> answerAttempt(const std::vector<Statement>& statements)
    {
        Attempt& attempt = *m_attempt;
        if (statements.size() == 1 && !attempt.statement && attempt.await) {
            const Statement& statement = statements.front();
            attempt.statement = Attempt::Read { statement.sql, statement.params };
            awaitRows(attempt);
            if (attempt.rows) {
                std::vector<Result> results;
                results.emplace_back(std::exchange(attempt.rows, nullptr));
                return results;
            }
        }
        attempt.blocked = true;
        throw NeedsTransaction();
    }

    static inline const std::vector<std::string> kNoValues;

    PGconn* m_conn;
    Attempt* m_attempt = nullptr;
    Clock::time_point m_deadline = Clock::time_point::max();
    std::map<const char*, std::string> m_prepared;
    // The start of a transaction not sent yet, and whether one was sent and not ended.
    const char* m_begin = nullptr;
    bool m_open = false;
    bool m_unusable = false;
};

// The unit running on a thread: its connection, whether it runs as a transaction, and the
// last-seen times it set (kept once it succeeds).
struct PostgresStorage::Unit {
    const PostgresStorage* storage = nullptr;
    Connection* connection = nullptr;
    bool inTransaction = false;
    int statements = 0;
    // Set once it needed more than one statement can give, even if the work caught the
    // exception that said so.
    bool needsTransaction = false;
    std::unordered_map<std::int64_t, Millis> seen;
};

namespace {

// The unit and the attempt running on this thread, if any. An attempt's work may wait on a fiber
// and go on on another thread, so these are reached only through functions never inlined (a
// caller that waited would otherwise write to the first thread's), and carried across the wait
// by awaitRows().
thread_local PostgresStorage::Unit* t_unit = nullptr;
thread_local PostgresStorage::Attempt* t_attempt = nullptr;

} // namespace

[[gnu::noinline]] PostgresStorage::Unit* PostgresStorage::threadUnit() { return t_unit; }
[[gnu::noinline]] void PostgresStorage::setThreadUnit(Unit* unit) { t_unit = unit; }
[[gnu::noinline]] PostgresStorage::Attempt* PostgresStorage::threadAttempt() { return t_attempt; }
[[gnu::noinline]] void PostgresStorage::setThreadAttempt(Attempt* attempt) { t_attempt = attempt; }

void PostgresStorage::awaitRows(Attempt& attempt)
{
    // The thread that resumes has neither: it left them when its own attempts waited or ended.
    Unit* unit = threadUnit();
    setThreadUnit(nullptr);
    setThreadAttempt(nullptr);
    attempt.await();
    setThreadUnit(unit);
    setThreadAttempt(&attempt);
}

PostgresStorage::PostgresStorage(std::string conninfo)
    : PostgresStorage(PostgresConnector(std::move(conninfo)))
{ }

PostgresStorage::PostgresStorage(PostgresConnector connector)
    : m_connector(std::move(connector))
{
    migrate();
    m_flusher = std::make_unique<PeriodicTask>(kSeenInterval, [this] { flushLastSeen(); });
}

PostgresStorage::~PostgresStorage()
{
    m_flusher.reset();
    flushLastSeen();
}

bool PostgresStorage::isDatabaseUri(const std::string& db)
{
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string PostgresStorage::redactedUri(const std::string& uri)
{
    // scheme://user:password@host...: the password sits between the first ':' after the
    // scheme and the last '@' before the path.
    auto start = uri.find("://");
    if (start == std::string::npos)
        return uri;
    start += 3;
    auto slash = uri.find('/', start);
    auto at = uri.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    std::string out = uri;
    if (at != std::string::npos && at >= start) {
        auto colon = uri.find(':', start);
        if (colon != std::string::npos && colon < at)
            out = uri.substr(0, colon + 1) + "***" + uri.substr(at);
    }
    auto password = out.find("password=");
    if (password != std::string::npos) {
        auto end = out.find('&', password);
        out = out.substr(0, password + 9) + "***" + (end == std::string::npos ? "" : out.substr(end));
    }
    return out;
}

std::unique_ptr<PostgresStorage::Connection> PostgresStorage::takeConnection()
{
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            if (!connection->isBroken())
                return connection;
        }
    }
    return std::make_unique<Connection>(m_connector);
}

void PostgresStorage::giveBack(std::unique_ptr<Connection> connection)
{
    if (connection->isBroken())
        return;
    connection->setDeadline(Clock::time_point::max());
    std::lock_guard lock(m_poolMutex);
    m_idle.push_back(std::move(connection));
}

PostgresStorage::Unit& PostgresStorage::current()
{
    Unit* unit = threadUnit();
    if (!unit || unit->storage != this)
        throw std::logic_error("storage used outside transact()");
    return *unit;
}

PostgresStorage::Connection& PostgresStorage::next(bool writes)
{
    Unit& unit = current();
    if (!unit.inTransaction && (writes || unit.statements > 0)) {
        unit.needsTransaction = true;
        throw NeedsTransaction();
    }
    ++unit.statements;
    m_statements.fetch_add(1, std::memory_order_relaxed);
    return *unit.connection;
}

long long PostgresStorage::statementCount() const { return m_statements.load(std::memory_order_relaxed); }

long long PostgresStorage::retries() const { return m_retries.load(); }

long long PostgresStorage::singleStatementUnits() const { return m_singleStatementUnits.load(); }

void PostgresStorage::migrate()
{
    // READ COMMITTED on purpose: a process that waited for the lock must see what the
    // process before it committed.
    Connection c(m_connector);
    c.beginLater("BEGIN");
    try {
        // A migration may take its time, and may wait for another server's: the limits meant
        // for requests are off for it.
        c.run("SELECT set_config('statement_timeout', '0', true), set_config('lock_timeout', '0', true)", {});
        c.run("SELECT pg_advisory_xact_lock($1)", { std::to_string(kMigrationLock) });
        c.command("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        auto rows = c.run("SELECT version FROM schema_version", {});
        int version = rows.empty() ? 0 : static_cast<int>(rows.integer(0, 0));
        if (rows.empty())
            c.command("INSERT INTO schema_version (version) VALUES (0)");
        constexpr int latest = static_cast<int>(std::size(kMigrations));
        if (version > latest)
            throw std::runtime_error("database schema " + std::to_string(version) + " is newer than this server knows");
        for (; version < latest; ++version) {
            c.command(kMigrations[version]);
            c.run("UPDATE schema_version SET version = $1", { std::to_string(version + 1) });
        }
        c.commit();
    } catch (const ConnectionLost& e) {
        throw std::runtime_error(e.what());
    } catch (...) {
        c.rollbackQuietly();
        throw;
    }
}

int PostgresStorage::schemaVersion()
{
    int version = 0;
    transact([&] {
        auto rows = reading().run("SELECT version FROM schema_version", {});
        version = rows.empty() ? 0 : static_cast<int>(rows.integer(0, 0));
    });
    return version;
}

void PostgresStorage::runUnit(Unit& unit, const std::function<void()>& work)
{
    // Restored on the way out without catching: an attempt's news goes up in one throw.
    struct Scope {
        Unit* outer;
        ~Scope() { setThreadUnit(outer); }
    } scope { threadUnit() };
    setThreadUnit(&unit);
    if (unit.inTransaction)
        unit.connection->beginLater("BEGIN ISOLATION LEVEL SERIALIZABLE");
    work();
    if (unit.needsTransaction)
        throw NeedsTransaction();
}

void PostgresStorage::runAttempt(Attempt& attempt, const std::function<void()>& work)
{
    // Its wait hands the thread over bare: not from within a unit or another attempt.
    if (threadUnit() || threadAttempt()) {
        attempt.blocked = true;
        return;
    }
    struct Scope {
        ~Scope() { setThreadAttempt(nullptr); }
    } scope;
    setThreadAttempt(&attempt);
    attempt.storage = this;
    try {
        work();
        attempt.finished = true;
    } catch (...) {
        // Whatever it was, a thread that may wait runs the work again and answers it.
    }
}

void PostgresStorage::attemptUnit(Attempt& attempt, const std::function<void()>& work)
{
    // Only the first unit may go without a connection: a second would be a second statement.
    if (attempt.blocked || attempt.units++ > 0) {
        attempt.blocked = true;
        throw NeedsTransaction();
    }
    Connection offline(attempt);
    Unit unit;
    unit.storage = this;
    unit.connection = &offline;
    struct Outcome {
        Attempt& attempt;
        Unit& unit;
        ~Outcome()
        {
            if (unit.needsTransaction)
                attempt.blocked = true;
            else
                attempt.seen = std::move(unit.seen);
        }
    } outcome { attempt, unit };
    runUnit(unit, work);
}

void PostgresStorage::keepAttempt(Attempt& attempt)
{
    if (attempt.statement)
        m_singleStatementUnits++;
    keepLastSeen(attempt.seen);
}

void PostgresStorage::transact(const std::function<void()>& work)
{
    if (Attempt* attempt = threadAttempt(); attempt && attempt->storage == this) {
        attemptUnit(*attempt, work);
        return;
    }
    // Random waits between conflicting attempts, different in every thread.
    thread_local std::minstd_rand jitter(std::random_device {}());
    int conflicts = 0;
    int connects = 0;
    bool inTransaction = false;
    const auto limit = m_connector.limits().work;
    const auto deadline = limit.count() > 0 ? Clock::now() + limit : Clock::time_point::max();
    for (;;) {
        // Tries again only within the work's time.
        if (Clock::now() >= deadline)
            throw StorageError(StorageError::Kind::Unavailable, kNotInTime);
        std::unique_ptr<Connection> connection;
        Unit unit;
        unit.storage = this;
        unit.inTransaction = inTransaction;
        bool committing = false;
        try {
            connection = takeConnection();
            connection->setDeadline(deadline);
            unit.connection = connection.get();
            runUnit(unit, work);
            committing = true;
            connection->commit();
            giveBack(std::move(connection));
            if (!inTransaction)
                m_singleStatementUnits++;
            keepLastSeen(unit.seen);
            return;
        } catch (const Conflict&) {
            connection->rollbackQuietly();
            giveBack(std::move(connection));
            if (++conflicts >= kMaxConflictAttempts)
                throw std::runtime_error("transaction kept conflicting with concurrent ones");
            m_retries++;
            std::uniform_int_distribution<int> wait(0, 100 * std::min(conflicts, 20));
            std::this_thread::sleep_for(std::chrono::microseconds(wait(jitter)));
        } catch (const ConnectionLost& e) {
            // Connections opened before a restart are all dead: drop the idle ones too.
            {
                std::lock_guard lock(m_poolMutex);
                m_idle.clear();
            }
            // A commit whose answer was lost may or may not have happened: never run it twice.
            if (committing)
                throw std::runtime_error(std::string(e.what()) + " during COMMIT; outcome unknown");
            if (++connects >= kMaxConnectAttempts)
                throw std::runtime_error(e.what());
            m_retries++;
            std::this_thread::sleep_for(kReconnectPause);
        } catch (...) {
            if (connection) {
                connection->rollbackQuietly();
                giveBack(std::move(connection));
            }
            // What the unit did without a transaction counts for nothing once it needs one,
            // whatever it threw after that.
            if (!unit.needsTransaction)
                throw;
            inTransaction = true;
        }
    }
}

void PostgresStorage::keepLastSeen(const std::unordered_map<std::int64_t, Millis>& times)
{
    if (times.empty())
        return;
    std::lock_guard lock(m_seenMutex);
    for (const auto& [userId, at] : times) {
        auto& kept = m_seenUnwritten[userId];
        kept = std::max(kept, at);
    }
}

bool PostgresStorage::flushLastSeen()
{
    std::lock_guard flushing(m_flushMutex);
    std::vector<std::pair<std::int64_t, Millis>> times;
    {
        std::lock_guard lock(m_seenMutex);
        times.assign(m_seenUnwritten.begin(), m_seenUnwritten.end());
    }
    if (times.empty())
        return true;
    // In the order of the users' rows, as every process writes them: two flushes of the same
    // users wait for each other rather than deadlock.
    std::sort(times.begin(), times.end());
    std::string ids = "{";
    std::string ats = "{";
    for (const auto& [userId, at] : times) {
        if (ids.size() > 1) {
            ids += ',';
            ats += ',';
        }
        ids += std::to_string(userId);
        ats += std::to_string(at);
    }
    ids += '}';
    ats += '}';
    try {
        auto connection = takeConnection();
        try {
            // One statement: one transaction of its own.
            connection->run(kWriteLastSeen, { ids, ats });
        } catch (...) {
            giveBack(std::move(connection));
            throw;
        }
        giveBack(std::move(connection));
    } catch (const std::exception&) {
        return false; // kept for the next flush
    }
    // Times set again meanwhile are later, and wait for the next flush.
    std::lock_guard lock(m_seenMutex);
    for (const auto& [userId, at] : times)
        if (auto found = m_seenUnwritten.find(userId); found != m_seenUnwritten.end() && found->second == at)
            m_seenUnwritten.erase(found);
    return true;
}

UserRecord PostgresStorage::userFrom(const Result& rows, int row)
{
    UserRecord user;
    user.id = rows.integer(row, 0);
    user.publicId = rows.text(row, 1);
    user.name = rows.text(row, 2);
    user.imageUrl = rows.text(row, 3);
    user.telegramId = rows.text(row, 4);
    user.lastSeen = pendingLastSeen(user.id, rows.optionalInteger(row, 5));
    return user;
}

TeamRecord PostgresStorage::teamFrom(const Result& rows, int row, int first)
{
    return TeamRecord { rows.integer(row, first), rows.text(row, first + 1), rows.text(row, first + 2),
                        rows.integer(row, first + 3), rows.text(row, first + 4) };
}

MemberRecord PostgresStorage::memberFrom(const Result& rows, int row, int first)
{
    MemberRecord member;
    member.userId = rows.integer(row, first);
    member.publicId = rows.text(row, first + 1);
    member.name = rows.text(row, first + 2);
    member.imageUrl = rows.text(row, first + 3);
    member.membership = { static_cast<int>(rows.integer(row, first + 4)), rows.integer(row, first + 5) };
    member.lastSeen = pendingLastSeen(member.userId, rows.optionalInteger(row, first + 6));
    return member;
}

std::optional<UserRecord> PostgresStorage::userWhere(const char* sql, const std::string& key)
{
    auto rows = reading().run(sql, { key });
    if (rows.empty())
        return std::nullopt;
    return userFrom(rows, 0);
}

std::optional<UserRecord> PostgresStorage::userByDigest(const std::string& digest)
{
    return userWhere(kUserByDigest, digest);
}

std::optional<UserRecord> PostgresStorage::userByPublicId(const std::string& publicId)
{
    return userWhere("SELECT id, public_id, name, image_url, telegram_id, last_seen_at FROM users WHERE public_id = $1",
                     publicId);
}

UserRecord PostgresStorage::insertUser(const std::string& digest, const std::string& publicId, const std::string& name,
                                       const std::string& imageUrl, Millis now)
{
    auto rows = writing().run("INSERT INTO users (digest, public_id, name, image_url, created_at) "
                              "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                              { digest, publicId, name, imageUrl, std::to_string(now) });
    UserRecord user;
    user.id = rows.integer(0, 0);
    user.publicId = publicId;
    user.name = name;
    user.imageUrl = imageUrl;
    return user;
}

void PostgresStorage::updateUserProfile(std::int64_t userId, const std::string& name, const std::string& imageUrl)
{
    writing().run("UPDATE users SET name = $1, image_url = $2 WHERE id = $3",
                  { name, imageUrl, std::to_string(userId) });
}

void PostgresStorage::setTelegramId(std::int64_t userId, const std::string& telegramId)
{
    writing().run("UPDATE users SET telegram_id = $1 WHERE id = $2", { telegramId, std::to_string(userId) });
}

void PostgresStorage::setLastSeen(std::int64_t userId, Millis at)
{
    auto& pending = current().seen[userId];
    pending = std::max(pending, at);
}

std::optional<Millis> PostgresStorage::pendingLastSeen(std::int64_t userId, std::optional<Millis> stored)
{
    auto later = [&](Millis at) { stored = stored ? std::max(*stored, at) : at; };
    const auto& own = current().seen;
    if (auto found = own.find(userId); found != own.end())
        later(found->second);
    std::lock_guard lock(m_seenMutex);
    if (auto found = m_seenUnwritten.find(userId); found != m_seenUnwritten.end())
        later(found->second);
    return stored;
}

std::optional<TeamRecord> PostgresStorage::teamByHash(const std::string& hash)
{
    auto rows = reading().run("SELECT t.id, t.hash, t.name, t.owner_id, u.public_id FROM teams t "
                              "JOIN users u ON u.id = t.owner_id WHERE t.hash = $1",
                              { hash });
    if (rows.empty())
        return std::nullopt;
    return teamFrom(rows, 0, 0);
}

TeamRecord PostgresStorage::insertTeam(const std::string& hash, const std::string& name, std::int64_t ownerId,
                                       Millis now)
{
    auto rows = writing().run("WITH t AS (INSERT INTO teams (hash, name, owner_id, created_at) "
                              "VALUES ($1, $2, $3, $4) RETURNING id, owner_id) "
                              "SELECT t.id, u.public_id FROM t JOIN users u ON u.id = t.owner_id",
                              { hash, name, std::to_string(ownerId), std::to_string(now) });
    return TeamRecord { rows.integer(0, 0), hash, name, ownerId, rows.empty() ? std::string() : rows.text(0, 1) };
}

void PostgresStorage::renameTeam(std::int64_t teamId, const std::string& name)
{
    writing().run("UPDATE teams SET name = $1 WHERE id = $2", { name, std::to_string(teamId) });
}

void PostgresStorage::deleteTeam(std::int64_t teamId)
{
    writing().run("DELETE FROM teams WHERE id = $1", { std::to_string(teamId) });
}

int PostgresStorage::teamCountOf(std::int64_t userId)
{
    auto rows = reading().run("SELECT COUNT(*) FROM members WHERE user_id = $1", { std::to_string(userId) });
    return rows.empty() ? 0 : static_cast<int>(rows.integer(0, 0));
}

int PostgresStorage::memberCountOf(std::int64_t teamId)
{
    auto rows = reading().run("SELECT COUNT(*) FROM members WHERE team_id = $1", { std::to_string(teamId) });
    return rows.empty() ? 0 : static_cast<int>(rows.integer(0, 0));
}

std::optional<MembershipRecord> PostgresStorage::membership(std::int64_t teamId, std::int64_t userId)
{
    auto rows = reading().run("SELECT status, status_at FROM members WHERE team_id = $1 AND user_id = $2",
                              { std::to_string(teamId), std::to_string(userId) });
    if (rows.empty())
        return std::nullopt;
    return MembershipRecord { static_cast<int>(rows.integer(0, 0)), rows.integer(0, 1) };
}

void PostgresStorage::addMember(std::int64_t teamId, std::int64_t userId, Millis now)
{
    // A new member has no status yet; its time 0 lets any status a board sends replace it.
    writing().run("INSERT INTO members (team_id, user_id, joined_at, status, status_at) VALUES ($1, $2, $3, $4, 0)",
                  { std::to_string(teamId), std::to_string(userId), std::to_string(now),
                    std::to_string(toInt(StatusCode::None)) });
}

void PostgresStorage::removeMember(std::int64_t teamId, std::int64_t userId)
{
    writing().run("DELETE FROM members WHERE team_id = $1 AND user_id = $2",
                  { std::to_string(teamId), std::to_string(userId) });
}

void PostgresStorage::setStatus(std::int64_t teamId, std::int64_t userId, int status, Millis at)
{
    writing().run("UPDATE members SET status = $1, status_at = $2 WHERE team_id = $3 AND user_id = $4",
                  { std::to_string(status), std::to_string(at), std::to_string(teamId), std::to_string(userId) });
}

bool PostgresStorage::isBlocked(std::int64_t teamId, std::int64_t userId)
{
    return !reading()
                .run("SELECT 1 FROM blocks WHERE team_id = $1 AND user_id = $2",
                     { std::to_string(teamId), std::to_string(userId) })
                .empty();
}

void PostgresStorage::block(std::int64_t teamId, std::int64_t userId)
{
    writing().run("INSERT INTO blocks (team_id, user_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                  { std::to_string(teamId), std::to_string(userId) });
}

std::vector<TeamRecord> PostgresStorage::teamsOf(std::int64_t userId)
{
    auto rows = reading().run("SELECT t.id, t.hash, t.name, t.owner_id, o.public_id FROM members m "
                              "JOIN teams t ON t.id = m.team_id JOIN users o ON o.id = t.owner_id "
                              "WHERE m.user_id = $1 ORDER BY m.id",
                              { std::to_string(userId) });
    std::vector<TeamRecord> teams;
    for (int r = 0; r < rows.rows(); ++r)
        teams.push_back(teamFrom(rows, r, 0));
    return teams;
}

std::vector<MemberRecord> PostgresStorage::membersOf(std::int64_t teamId)
{
    auto rows = reading().run("SELECT u.id, u.public_id, u.name, u.image_url, m.status, m.status_at, u.last_seen_at "
                              "FROM members m JOIN users u ON u.id = m.user_id WHERE m.team_id = $1 ORDER BY m.id",
                              { std::to_string(teamId) });
    std::vector<MemberRecord> members;
    for (int r = 0; r < rows.rows(); ++r)
        members.push_back(memberFrom(rows, r, 0));
    return members;
}

std::optional<UserTeams> PostgresStorage::userWithTeamsByDigest(const std::string& digest)
{
    // One statement: the user in every row, with one member of one of the user's teams, or
    // once with none when the user is on no team. Every heartbeat runs it, so the database is
    // spared what is cheaper here: the order (by membership, then member), and the owner's
    // public id, found among the members (an owner never leaves the team).
    auto rows = reading().run("SELECT me.id, me.public_id, me.name, me.image_url, me.telegram_id, me.last_seen_at, "
                              "mine.id, t.id, t.hash, t.name, t.owner_id, m.id, "
                              "u.id, u.public_id, u.name, u.image_url, m.status, m.status_at, u.last_seen_at "
                              "FROM users me LEFT JOIN members mine ON mine.user_id = me.id "
                              "LEFT JOIN teams t ON t.id = mine.team_id "
                              "LEFT JOIN members m ON m.team_id = t.id LEFT JOIN users u ON u.id = m.user_id "
                              "WHERE me.digest = $1",
                              { digest });
    if (rows.empty())
        return std::nullopt;
    UserTeams out { userFrom(rows, 0), {} };
    constexpr int kMembership = 6;
    constexpr int kTeam = 7;
    constexpr int kMemberId = 11;
    constexpr int kMember = 12;
    // A team's rows always hold a member: the user, at least.
    struct Row {
        std::int64_t membership;
        std::int64_t member;
        int index;
    };
    std::vector<Row> order;
    for (int r = 0; r < rows.rows(); ++r)
        if (auto membership = rows.optionalInteger(r, kMembership))
            order.push_back(Row { *membership, rows.integer(r, kMemberId), r });
    std::sort(order.begin(), order.end(), [](const Row& a, const Row& b) {
        return std::tie(a.membership, a.member) < std::tie(b.membership, b.member);
    });
    for (const Row& row : order) {
        const int r = row.index;
        if (out.teams.empty() || out.teams.back().team.id != rows.integer(r, kTeam))
            out.teams.push_back(TeamMembers { TeamRecord { rows.integer(r, kTeam),
                                                           rows.text(r, kTeam + 1),
                                                           rows.text(r, kTeam + 2),
                                                           rows.integer(r, kTeam + 3),
                                                           {} },
                                              {} });
        out.teams.back().members.push_back(memberFrom(rows, r, kMember));
    }
    for (auto& [team, members] : out.teams) {
        const std::int64_t ownerId = team.ownerId;
        auto owner = std::find_if(members.begin(), members.end(),
                                  [ownerId](const MemberRecord& m) { return m.userId == ownerId; });
        if (owner != members.end()) {
            team.ownerPublicId = owner->publicId;
            continue;
        }
        // A database changed by other means: a statement more.
        auto found = reading().run("SELECT public_id FROM users WHERE id = $1", { std::to_string(team.ownerId) });
        if (!found.empty())
            team.ownerPublicId = found.text(0, 0);
    }
    return out;
}

} // namespace bserver
