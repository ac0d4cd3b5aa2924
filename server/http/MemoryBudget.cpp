/*
 * Reserves bytes without a lock: a failed exchange reloads the current use, and the limit is
 * checked again.
 */
#include "http/MemoryBudget.h"

namespace bserver {

bool MemoryBudget::take(std::size_t bytes)
{
    std::size_t used = m_used.load(std::memory_order_relaxed);
    do {
        if (m_limit > 0 && used + bytes > m_limit)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

} // namespace bserver
