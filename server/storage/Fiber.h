#pragma once

#include "storage/FiberStacks.h"

#include <boost/context/fiber.hpp>

#include <exception>
#include <functional>

namespace bserver {

// Runs a function on a stack of its own (Boost.Context), so that plain synchronous code can stop
// in the middle, wait while its caller fetches something, and go on when resumed, perhaps on
// another thread. Code that runs on it and keeps state in thread-locals must carry that state
// across wait() itself, and must reach those thread-locals only through functions that are
// never inlined: a function that waits may otherwise reuse the address of the first thread's.
class Fiber {
public:
    Fiber(FiberStacks& stacks, std::function<void()> body);
    // A body still waiting is resumed until it ends: nothing it holds is left behind.
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Runs the body until it waits or ends: true while it waits. What the body threw comes out
    // here when it ends.
    bool resume();
    // Called by the body: goes back to resume()'s caller until resumed.
    void wait();

private:
    // Tell AddressSanitizer, when built with it, of each switch between the two stacks.
    void enteringFiber();
    void backFromFiber();
    void leavingFiber(bool ended);
    void backOnFiber();

    std::function<void()> m_body;
    boost::context::stack_context m_stack;
    // AddressSanitizer's record of the side that is switched away from, and the bounds of the
    // stack of resume()'s caller, as the fiber last saw it.
    void* m_callerFakeStack = nullptr;
    void* m_fiberFakeStack = nullptr;
    const void* m_callerBottom = nullptr;
    std::size_t m_callerSize = 0;
    std::exception_ptr m_error;
    // The body's side, while it waits; empty once it ended.
    boost::context::fiber m_fiber;
    // The side of resume()'s caller, while the body runs.
    boost::context::fiber m_caller;
};

} // namespace bserver
