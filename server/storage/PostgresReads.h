#pragma once

#include "storage/AwaitedReads.h"
#include "storage/FiberStacks.h"
#include "storage/PostgresPipeline.h"
#include "storage/PostgresStorage.h"

#include <atomic>
#include <memory>
#include <vector>

namespace bserver {

// Awaited reads on a PostgreSQL storage: the work runs on a fiber of the calling thread until
// its statement, which goes out on one of a few pipelined connections (lanes, taken in turn);
// the work waits there, holding no thread, and goes on with the rows. A heartbeat sync so costs
// no thread that waits and no connection of its own, and many of them share a wake-up of the
// database's processes.
class PostgresReads final : public AwaitedReads {
public:
    // At most `fibers` works wait at once; the work of more is not tried here (tryRun() is
    // false), and so runs on the storage threads.
    PostgresReads(PostgresStorage& storage, const boost::asio::any_io_executor& io,
                  const boost::asio::any_io_executor& blocking, int lanes,
                  std::size_t fibers = FiberStacks::kDefaultLimit);

    boost::asio::awaitable<bool> tryRun(const std::function<void()>& work) override;

    // Lanes whose connection is open now.
    int openLanes() const;
    // Fiber stacks mapped now (for tests).
    std::size_t fiberStacksMapped() const { return m_stacks->mapped(); }

private:
    PostgresStorage& m_storage;
    std::shared_ptr<FiberStacks> m_stacks;
    std::vector<std::unique_ptr<PostgresPipeline>> m_lanes;
    std::atomic<unsigned> m_next { 0 };
};

} // namespace bserver
