#include "storage/PostgresPipeline.h"

#include "storage/PostgresText.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace bserver {

namespace asio = boost::asio;

namespace {

// Pause before opening the connection again after opening it failed.
constexpr auto kReopenPause = std::chrono::seconds(1);
// Batches sent and not yet answered, at most; statements that come meanwhile wait for one to
// come back and go together as the next.
constexpr int kMaxBatchesOut = 2;
// A connection that answered nothing for this long while statements wait is given up (the
// database process hangs, or the network lost the connection without a word): its statements
// fail, so their requests go the way that opens connections of its own, and it is opened again.
// A board gives up on an answer after 3 s.
constexpr auto kStallLimit = std::chrono::seconds(3);
constexpr auto kWatchTick = std::chrono::seconds(1);
// Most parameters a statement here binds.
constexpr std::size_t kMaxParams = 8;

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using OwnedConnection = std::unique_ptr<PGconn, ConnectionCloser>;

} // namespace

PostgresPipeline::PostgresPipeline(const asio::any_io_executor& io, asio::any_io_executor blocking,
                                   PostgresConnector connector)
    : m_strand(asio::make_strand(io))
    , m_blocking(std::move(blocking))
    , m_connector(std::move(connector))
    , m_socket(m_strand)
    , m_retry(m_strand)
    , m_watch(m_strand)
{
    asio::post(m_strand, [this] { openLater(std::chrono::milliseconds(0)); });
}

PostgresPipeline::~PostgresPipeline()
{
    // The socket belongs to libpq.
    if (m_socket.is_open())
        m_socket.release();
    PQfinish(m_conn);
}

asio::awaitable<PostgresPipeline::Rows> PostgresPipeline::query(const char* sql, std::vector<std::string> params)
{
    return asio::async_initiate<decltype(asio::use_awaitable), void(Rows)>(
        [this](auto handler, const char* sql, std::vector<std::string> params) {
            // The caller goes on on its own executor, whatever thread answers.
            auto executor = asio::get_associated_executor(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            Done done = [shared, executor](Rows rows) {
                asio::post(executor,
                           [shared, rows = std::move(rows)]() mutable { std::move (*shared)(std::move(rows)); });
            };
            asio::post(m_strand, [this, sql, params = std::move(params), done = std::move(done)]() mutable {
                send(sql, params, std::move(done));
            });
        },
        asio::use_awaitable, sql, std::move(params));
}

void PostgresPipeline::send(const char* sql, const std::vector<std::string>& params, Done done)
{
    bool fits = params.size() <= kMaxParams;
    // Text PostgreSQL cannot hold is for the caller to refuse; sent, it would fail its batch.
    for (const auto& p : params)
        fits = fits && !postgresTextRefusal(p);
    if (!m_conn || !fits) {
        done(nullptr);
        return;
    }
    Pending pending;
    bool sent = true;
    auto known = m_prepared.find(sql);
    if (known == m_prepared.end()) {
        known = m_prepared.emplace(sql, "q" + std::to_string(m_prepared.size())).first;
        sent = PQsendPrepare(m_conn, known->second.c_str(), sql, static_cast<int>(params.size()), nullptr);
        ++pending.steps;
    }
    const char* values[kMaxParams];
    int lengths[kMaxParams];
    for (std::size_t i = 0; i < params.size(); ++i) {
        values[i] = params[i].c_str();
        lengths[i] = static_cast<int>(params[i].size());
    }
    sent = sent
        && PQsendQueryPrepared(m_conn, known->second.c_str(), static_cast<int>(params.size()), values, lengths, nullptr,
                               0);
    ++pending.steps;
    pending.done = std::move(done);
    if (m_pending.empty())
        m_lastAnswer = std::chrono::steady_clock::now();
    m_pending.push_back(std::move(pending));
    watch();
    if (!sent) {
        broken();
        return;
    }
    ++m_unsynced;
    // With no batch under way, the statements that came in this turn of the strand go out at
    // once; else they wait for the batch to come back and go as the next.
    if (!m_batchOpen && m_batchesOut < kMaxBatchesOut) {
        m_batchOpen = true;
        asio::post(m_strand, [this, generation = m_generation] {
            if (generation == m_generation)
                endBatch();
        });
    }
}

void PostgresPipeline::endBatch()
{
    m_batchOpen = false;
    if (m_unsynced == 0)
        return;
    m_pending.push_back(Pending {});
    m_unsynced = 0;
    ++m_batchesOut;
    if (!PQpipelineSync(m_conn)) {
        broken();
        return;
    }
    flush();
}

void PostgresPipeline::flush()
{
    const int left = PQflush(m_conn);
    if (left < 0) {
        broken();
        return;
    }
    if (left == 0 || m_writeWaiting)
        return;
    // The socket is full: go on once it takes more (answers are read meanwhile).
    m_writeWaiting = true;
    m_socket.async_wait(asio::posix::stream_descriptor::wait_write,
                        asio::bind_executor(m_strand, [this, generation = m_generation](boost::system::error_code ec) {
                            if (generation != m_generation)
                                return;
                            m_writeWaiting = false;
                            if (ec)
                                broken();
                            else
                                flush();
                        }));
}

void PostgresPipeline::waitReadable()
{
    m_socket.async_wait(asio::posix::stream_descriptor::wait_read,
                        asio::bind_executor(m_strand, [this, generation = m_generation](boost::system::error_code ec) {
                            if (generation != m_generation)
                                return;
                            if (ec)
                                broken();
                            else
                                onReadable();
                        }));
}

void PostgresPipeline::onReadable()
{
    if (!PQconsumeInput(m_conn) || !collect()) {
        broken();
        return;
    }
    // A batch sent from collect() may have found the connection broken.
    if (!m_conn)
        return;
    if (m_writeWaiting && PQflush(m_conn) < 0) {
        broken();
        return;
    }
    waitReadable();
}

bool PostgresPipeline::collect()
{
    // Each command answers with one result and then a null, a sync point with one result.
    while (!m_pending.empty()) {
        Pending& front = m_pending.front();
        if (front.steps > 0 && front.answered == front.steps) {
            Pending done = std::move(front);
            m_pending.pop_front();
            m_lastAnswer = std::chrono::steady_clock::now();
            // The connection is started again rather than kept with a name the server lacks.
            if (done.prepareFailed) {
                done.done(nullptr);
                return false;
            }
            done.done(done.failed ? nullptr : std::move(done.rows));
            continue;
        }
        if (PQisBusy(m_conn))
            return true;
        Rows result(PQgetResult(m_conn), PQclear);
        if (front.inCommand) {
            if (!result) {
                front.inCommand = false;
                ++front.answered;
            }
            continue;
        }
        if (!result)
            return false;
        const auto status = PQresultStatus(result.get());
        if (front.steps == 0) {
            if (status != PGRES_PIPELINE_SYNC)
                return false;
            m_pending.pop_front();
            if (--m_batchesOut < kMaxBatchesOut && !m_batchOpen)
                endBatch();
            continue;
        }
        front.inCommand = true;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            front.failed = true;
            // A failed prepare leaves its name unknown to the server.
            front.prepareFailed = front.prepareFailed || (front.answered == 0 && front.steps > 1);
        } else if (front.answered == front.steps - 1) {
            front.rows = std::move(result);
        }
    }
    return true;
}

void PostgresPipeline::watch()
{
    if (m_watching)
        return;
    m_watching = true;
    m_watch.expires_after(kWatchTick);
    m_watch.async_wait([this](boost::system::error_code ec) {
        if (ec)
            return;
        m_watching = false;
        if (m_pending.empty())
            return;
        if (std::chrono::steady_clock::now() - m_lastAnswer > kStallLimit)
            broken();
        else
            watch();
    });
}

void PostgresPipeline::broken()
{
    ++m_generation;
    m_watching = false;
    m_watch.cancel();
    if (m_socket.is_open())
        m_socket.release();
    PQfinish(m_conn);
    m_conn = nullptr;
    m_open = false;
    m_writeWaiting = false;
    m_prepared.clear();
    m_batchOpen = false;
    m_unsynced = 0;
    m_batchesOut = 0;
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& p : pending)
        if (p.done)
            p.done(nullptr);
    openLater(std::chrono::milliseconds(0));
}

void PostgresPipeline::openLater(std::chrono::milliseconds pause)
{
    if (m_opening)
        return;
    m_opening = true;
    m_retry.expires_after(pause);
    m_retry.async_wait([this](boost::system::error_code ec) {
        if (ec)
            return;
        asio::post(m_blocking, [this] {
            OwnedConnection connection(m_connector.connect());
            asio::post(m_strand,
                       [this, connection = std::move(connection)]() mutable { install(connection.release()); });
        });
    });
}

void PostgresPipeline::install(PGconn* connection)
{
    OwnedConnection owned(connection);
    m_opening = false;
    if (!owned || PQstatus(owned.get()) != CONNECTION_OK || PQsetClientEncoding(owned.get(), "UTF8") != 0
        || PQsetnonblocking(owned.get(), 1) != 0 || !PQenterPipelineMode(owned.get())) {
        openLater(kReopenPause);
        return;
    }
    PQsetNoticeProcessor(
        owned.get(), [](void*, const char*) {}, nullptr);
    boost::system::error_code ec;
    m_socket.assign(PQsocket(owned.get()), ec);
    if (ec) {
        openLater(kReopenPause);
        return;
    }
    m_conn = owned.release();
    ++m_generation;
    m_open = true;
    waitReadable();
}

} // namespace bserver
