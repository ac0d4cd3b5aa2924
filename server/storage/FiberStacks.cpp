/*
 * Hands out fixed-size stacks mapped with mmap and takes them back for reuse. Each mapping has a
 * guard area at its low end and the stack above it. One mutex covers the free list and both
 * counters: m_taken counts stacks in use against the limit, while m_mapped also includes those on
 * the free list.
 */
#include "storage/FiberStacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace bserver {

std::shared_ptr<FiberStacks> FiberStacks::create(std::size_t size, std::size_t kept, std::size_t limit)
{
    return std::shared_ptr<FiberStacks>(new FiberStacks(size, kept, limit));
}

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t wholePages(std::size_t bytes)
{
    const std::size_t page = pageSize();
    // With 4096-byte pages, 1 and 4096 both give 4096, and 4097 gives 8192.
    return (bytes + page - 1) / page * page;
}

} // namespace

FiberStacks::FiberStacks(std::size_t size, std::size_t kept, std::size_t limit)
    : m_size(wholePages(size))
    , m_kept(kept)
    , m_limit(limit)
    , m_guard(wholePages(kMinGuard))
{ }

FiberStacks::~FiberStacks()
{
    for (void* base : m_free)
        munmap(base, m_guard + m_size);
}

std::size_t FiberStacks::mapped() const
{
    std::lock_guard lock(m_mutex);
    return m_mapped;
}

std::size_t FiberStacks::taken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

boost::context::stack_context FiberStacks::take()
{
    void* base = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_taken >= m_limit)
            throw std::bad_alloc();
        // The place is reserved before the mapping exists, so that threads mapping at the same
        // time, outside the lock, cannot pass the limit together; `refused` gives it back on
        // failure.
        ++m_taken;
        if (!m_free.empty()) {
            base = m_free.back();
            m_free.pop_back();
        }
    }
    if (!base) {
        auto refused = [this] {
            std::lock_guard lock(m_mutex);
            --m_taken;
            return std::bad_alloc();
        };
        base = mmap(nullptr, m_guard + m_size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            throw refused();
        // A stack that overflows faults here instead of writing over what lies below.
        if (mprotect(base, m_guard, PROT_NONE) != 0) {
            munmap(base, m_guard + m_size);
            throw refused();
        }
        std::lock_guard lock(m_mutex);
        ++m_mapped;
    }
    boost::context::stack_context stack;
    stack.size = m_size;
    // Stacks grow down: the fiber starts at the top.
    stack.sp = static_cast<char*>(base) + m_guard + m_size;
    return stack;
}

void FiberStacks::giveBack(boost::context::stack_context& stack)
{
    // Undoes the sum made in take(), so sp must come back as it was handed out.
    void* base = static_cast<char*>(stack.sp) - m_size - m_guard;
    {
        std::lock_guard lock(m_mutex);
        --m_taken;
        if (m_free.size() < m_kept) {
            m_free.push_back(base);
            return;
        }
        --m_mapped;
    }
    // Reached when m_kept stacks are already free. The address is on no list by now, so unmapping
    // it needs no lock.
    munmap(base, m_guard + m_size);
}

} // namespace bserver
