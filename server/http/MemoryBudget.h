#pragma once

#include <atomic>
#include <cstddef>

namespace bserver {

// Bytes that the requests in flight may hold together (their read buffers and bodies).
// Each connection takes what it holds as it grows and gives it back when its request ends;
// a request that would pass the budget is refused (503) instead of waiting. Thread-safe.
class MemoryBudget {
public:
    // 0: no budget.
    explicit MemoryBudget(std::size_t limit)
        : m_limit(limit)
    { }

    // Takes `bytes` more; false, taking nothing, when that would pass the limit.
    bool take(std::size_t bytes);
    void give(std::size_t bytes) { m_used.fetch_sub(bytes, std::memory_order_relaxed); }

    std::size_t used() const { return m_used.load(std::memory_order_relaxed); }
    std::size_t limit() const { return m_limit; }

private:
    const std::size_t m_limit;
    std::atomic<std::size_t> m_used { 0 };
};

} // namespace bserver
