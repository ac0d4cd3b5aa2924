#pragma once

#include "storage/PostgresConnector.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bserver {

// One PostgreSQL connection in pipeline mode, driven by an Asio strand without ever blocking
// it, for statements that only read: they go out as they come, from any number of callers, and
// their rows come back in the order sent. A waiting caller holds no thread. The statements that
// came while the strand was busy share one sync point, and so one implicit transaction of the
// database (each statement still reads the latest committed state); a failed one fails the
// rest of its batch, whose callers learn of it as of any failure. Under load, the database's
// process so takes many statements per wake-up and answers them with one write.
//
// The connection is opened on an executor that may block (a host name lookup can take its
// time); until it is open, and after it broke, statements are refused at once, and it is
// opened again (after a pause, when opening failed). Statements are prepared on first use. A
// connection that stops answering for 3 s while statements wait is given up as broken.
class PostgresPipeline {
public:
    using Rows = std::shared_ptr<PGresult>;

    PostgresPipeline(const boost::asio::any_io_executor& io, boost::asio::any_io_executor blocking,
                     PostgresConnector connector);
    ~PostgresPipeline();
    PostgresPipeline(const PostgresPipeline&) = delete;
    PostgresPipeline& operator=(const PostgresPipeline&) = delete;

    // The rows of `sql` with `params` bound in order; null when the statement failed, or the
    // connection is not open or broke before the answer came. `sql` must outlive the pipeline.
    boost::asio::awaitable<Rows> query(const char* sql, std::vector<std::string> params);

    // Whether the connection is open now (called on any thread, for tests and diagnostics).
    bool isOpen() const { return m_open.load(); }

private:
    using Done = std::function<void(Rows)>;
    // A statement sent and not yet answered: `steps` commands (a prepare and the statement,
    // or the statement alone); or, with no steps, a sync point.
    struct Pending {
        int steps = 0;
        int answered = 0;
        bool inCommand = false;
        bool failed = false;
        bool prepareFailed = false;
        Rows rows;
        Done done;
    };

    void send(const char* sql, const std::vector<std::string>& params, Done done);
    // Ends the statements sent since the last sync point with one.
    void endBatch();
    void flush();
    void waitReadable();
    void onReadable();
    // Takes every answer that arrived; false when the connection is out of step.
    bool collect();
    // Gives the connection up when it stops answering (runs while statements wait).
    void watch();
    void broken();
    void openLater(std::chrono::milliseconds pause);
    void install(PGconn* connection);

    boost::asio::strand<boost::asio::any_io_executor> m_strand;
    boost::asio::any_io_executor m_blocking;
    PostgresConnector m_connector;
    boost::asio::posix::stream_descriptor m_socket;
    boost::asio::steady_timer m_retry;
    // Checks, while statements wait, that answers keep coming.
    boost::asio::steady_timer m_watch;
    bool m_watching = false;
    std::chrono::steady_clock::time_point m_lastAnswer {};
    PGconn* m_conn = nullptr;
    // Bumped with each connection, so that waits of a closed one are told apart.
    unsigned m_generation = 0;
    bool m_opening = false;
    bool m_writeWaiting = false;
    bool m_batchOpen = false;
    // Statements sent since the last sync point, and batches (sync points) not yet answered.
    int m_unsynced = 0;
    int m_batchesOut = 0;
    std::atomic<bool> m_open { false };
    std::map<const char*, std::string> m_prepared;
    std::deque<Pending> m_pending;
};

} // namespace bserver
