#include "storage/PostgresReads.h"

#include "storage/Fiber.h"

#include <algorithm>
#include <new>
#include <optional>

namespace bserver {

PostgresReads::PostgresReads(PostgresStorage& storage, const boost::asio::any_io_executor& io,
                             const boost::asio::any_io_executor& blocking, int lanes, std::size_t fibers)
    : m_storage(storage)
    , m_stacks(FiberStacks::create(FiberStacks::kDefaultSize, FiberStacks::kDefaultKept, fibers))
{
    for (int i = 0; i < std::max(lanes, 1); ++i)
        m_lanes.push_back(std::make_unique<PostgresPipeline>(io, blocking, storage.connector()));
}

int PostgresReads::openLanes() const
{
    return static_cast<int>(std::count_if(m_lanes.begin(), m_lanes.end(), [](const auto& l) { return l->isOpen(); }));
}

boost::asio::awaitable<bool> PostgresReads::tryRun(const std::function<void()>& work)
{
    PostgresStorage::Attempt attempt;
    // After `attempt`: a fiber dropped while it waits ends its work, which still uses it.
    std::optional<Fiber> running;
    try {
        running.emplace(*m_stacks, [&] { m_storage.runAttempt(attempt, work); });
    } catch (const std::bad_alloc&) {
        // As many works wait as may, or the system maps no more stacks: the storage threads
        // take this one (below, as a coroutine does not co_return from a handler).
    }
    if (!running)
        co_return false;
    Fiber& fiber = *running;
    attempt.await = [&fiber] { fiber.wait(); };
    // The work waits once at most: for the rows of its one statement.
    if (fiber.resume()) {
        auto& lane = *m_lanes[m_next.fetch_add(1, std::memory_order_relaxed) % m_lanes.size()];
        attempt.rows = co_await lane.query(attempt.statement->sql, attempt.statement->params);
        fiber.resume();
    }
    if (attempt.blocked || !attempt.finished)
        co_return false;
    m_storage.keepAttempt(attempt);
    co_return true;
}

} // namespace bserver
