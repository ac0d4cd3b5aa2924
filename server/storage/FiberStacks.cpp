#include "storage/FiberStacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace bserver {

std::shared_ptr<FiberStacks> FiberStacks::create(std::size_t size, std::size_t kept)
{
    return std::shared_ptr<FiberStacks>(new FiberStacks(size, kept));
}

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

} // namespace

FiberStacks::FiberStacks(std::size_t size, std::size_t kept)
    : m_size((size + pageSize() - 1) / pageSize() * pageSize())
    , m_kept(kept)
    , m_guard(pageSize())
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

boost::context::stack_context FiberStacks::take()
{
    void* base = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            base = m_free.back();
            m_free.pop_back();
        }
    }
    if (!base) {
        base = mmap(nullptr, m_guard + m_size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        // A stack that overflows faults here instead of writing over what lies below.
        if (mprotect(base, m_guard, PROT_NONE) != 0) {
            munmap(base, m_guard + m_size);
            throw std::bad_alloc();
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
    void* base = static_cast<char*>(stack.sp) - m_size - m_guard;
    {
        std::lock_guard lock(m_mutex);
        if (m_free.size() < m_kept) {
            m_free.push_back(base);
            return;
        }
        --m_mapped;
    }
    munmap(base, m_guard + m_size);
}

} // namespace bserver
