#pragma once

#include <boost/context/stack_context.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace bserver {

// Stacks for fibers (Fiber), each with an inaccessible guard region below it, and kept for
// reuse: a request whose read is awaited holds one for well under a millisecond, where mapping
// one each time would cost more than the wait it spares. At most `limit` are taken at once: a
// stack past it, like one the system refuses to map, is std::bad_alloc, and its caller does the
// work another way. Taken and given back on any thread; the stacks taken keep the pool alive
// (Handle), so a fiber may end after its owner.
class FiberStacks : public std::enable_shared_from_this<FiberStacks> {
public:
    // Room for the parsing and answering a request's work does, with a wide margin: pages never
    // touched cost no memory.
    static constexpr std::size_t kDefaultSize = 1024 * 1024;
    // Stacks kept when given back; more are unmapped.
    static constexpr std::size_t kDefaultKept = 1024;
    // Stacks taken at once, at most: about 2 GiB of address space, of which only the pages
    // touched cost memory.
    static constexpr std::size_t kDefaultLimit = 2048;
    // Inaccessible bytes below each stack, at least: a frame larger than a page (a big local
    // array) that overflows still lands in them rather than in the next mapping.
    static constexpr std::size_t kMinGuard = 64 * 1024;

    static std::shared_ptr<FiberStacks> create(std::size_t size = kDefaultSize, std::size_t kept = kDefaultKept,
                                               std::size_t limit = kDefaultLimit);
    ~FiberStacks();
    FiberStacks(const FiberStacks&) = delete;
    FiberStacks& operator=(const FiberStacks&) = delete;

    // What Boost.Context takes as a stack allocator.
    class Handle {
    public:
        explicit Handle(std::shared_ptr<FiberStacks> pool)
            : m_pool(std::move(pool))
        { }
        boost::context::stack_context allocate() { return m_pool->take(); }
        void deallocate(boost::context::stack_context& stack) { m_pool->giveBack(stack); }

    private:
        std::shared_ptr<FiberStacks> m_pool;
    };
    Handle handle() { return Handle(shared_from_this()); }

    // Stacks mapped now, taken or kept, and taken now (for tests).
    std::size_t mapped() const;
    std::size_t taken() const;

private:
    FiberStacks(std::size_t size, std::size_t kept, std::size_t limit);
    boost::context::stack_context take();
    void giveBack(boost::context::stack_context& stack);

    const std::size_t m_size;
    const std::size_t m_kept;
    const std::size_t m_limit;
    const std::size_t m_guard;
    mutable std::mutex m_mutex;
    std::vector<void*> m_free;
    std::size_t m_mapped = 0;
    std::size_t m_taken = 0;
};

} // namespace bserver
