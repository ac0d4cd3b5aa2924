#pragma once

// An allocator for the large arrays of an open box (its file image, its index). It leaves new
// elements uninitialised when a vector grows by resize, and on Linux backs large blocks with
// transparent huge pages: reading a box of a million entries otherwise spends most of its time
// faulting in 4 KiB pages one by one.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace boxstore {

template <class T> struct BigAllocator {
    using value_type = T;

    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kHugeFrom = std::size_t(4) << 20; // smaller blocks stay on the heap

    BigAllocator() = default;
    template <class U> BigAllocator(const BigAllocator<U>&) noexcept { }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
#ifdef __linux__
        if (bytes >= kHugeFrom) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            void* p = std::aligned_alloc(kHugePage, rounded);
            if (!p)
                throw std::bad_alloc();
            ::madvise(p, rounded, MADV_HUGEPAGE);
            return static_cast<T*>(p);
        }
#endif
        void* p = std::malloc(bytes);
        if (!p && bytes > 0)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const BigAllocator<U>&) const noexcept { return true; }
};

} // namespace boxstore
