#include "storage/PostgresReads.h"

#include <algorithm>

namespace bserver {

PostgresReads::PostgresReads(PostgresStorage& storage, const boost::asio::any_io_executor& io,
                             const boost::asio::any_io_executor& blocking, int lanes)
    : m_storage(storage)
{
    for (int i = 0; i < std::max(lanes, 1); ++i)
        m_lanes.push_back(std::make_unique<PostgresPipeline>(io, blocking, storage.conninfo()));
}

int PostgresReads::openLanes() const
{
    return static_cast<int>(std::count_if(m_lanes.begin(), m_lanes.end(), [](const auto& l) { return l->isOpen(); }));
}

boost::asio::awaitable<bool> PostgresReads::tryRun(const std::function<void()>& work)
{
    PostgresStorage::Attempt attempt;
    m_storage.runAttempt(attempt, work);
    if (attempt.blocked)
        co_return false;
    if (!attempt.statement) {
        // Nothing to read: the work is done, or failed in a way a thread would show better.
        if (!attempt.finished)
            co_return false;
        m_storage.keepAttempt(attempt);
        co_return true;
    }
    auto& lane = *m_lanes[m_next.fetch_add(1, std::memory_order_relaxed) % m_lanes.size()];
    auto rows = co_await lane.query(attempt.statement->sql, attempt.statement->params);
    if (!rows)
        co_return false;
    attempt.rows = std::move(rows);
    m_storage.runAttempt(attempt, work);
    // Rows left unused would be a run that took another way than the first: not trusted.
    if (attempt.blocked || !attempt.finished || attempt.rows)
        co_return false;
    m_storage.keepAttempt(attempt);
    co_return true;
}

} // namespace bserver
