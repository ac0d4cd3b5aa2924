/*
 * Switches between the caller's stack and the body's with Boost.Context. resume() enters the body
 * and wait() goes back, each storing the handle it receives, since a switch uses up the handle it
 * is made with. What the body throws is kept in m_error across the switch and thrown again on the
 * caller's side. The hooks run in pairs, one before leaving a stack and one after arriving on the
 * other.
 */
#include "storage/Fiber.h"

#include <boost/context/preallocated.hpp>

#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define BENCHLY_FIBER_ASAN 1
#endif

namespace bserver {

Fiber::Fiber(FiberStacks& stacks, std::function<void()> body)
    : m_body(std::move(body))
    , m_stack(stacks.handle().allocate())
    , m_fiber(std::allocator_arg, boost::context::preallocated(m_stack.sp, m_stack.size, m_stack), stacks.handle(),
              [this](boost::context::fiber&& caller) {
                  m_caller = std::move(caller);
                  backOnFiber();
                  try {
                      m_body();
                  } catch (const boost::context::detail::forced_unwind&) {
                      throw; // Boost.Context unwinding the stack: never to be caught here
                  } catch (...) {
                      m_error = std::current_exception();
                  }
                  leavingFiber(true);
                  return std::move(m_caller);
              })
{ }

// A body that was never started counts as waiting too: it runs here from start to end.
Fiber::~Fiber()
{
    while (m_fiber) {
        enteringFiber();
        m_fiber = std::move(m_fiber).resume();
        backFromFiber();
        // Nothing to rethrow from here: a body dropped while it waits ends as it can.
    }
}

// Must not be called once the body has ended, as m_fiber is empty then.
bool Fiber::resume()
{
    enteringFiber();
    m_fiber = std::move(m_fiber).resume();
    backFromFiber();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return static_cast<bool>(m_fiber);
}

void Fiber::wait()
{
    leavingFiber(false);
    // The next resume() may come from another place, so its handle replaces the old one and the
    // body later returns there.
    m_caller = std::move(m_caller).resume();
    backOnFiber();
}

#if defined(BENCHLY_FIBER_ASAN)
void Fiber::enteringFiber()
{
    __sanitizer_start_switch_fiber(&m_callerFakeStack, static_cast<char*>(m_stack.sp) - m_stack.size, m_stack.size);
}

void Fiber::backFromFiber() { __sanitizer_finish_switch_fiber(m_callerFakeStack, nullptr, nullptr); }

void Fiber::leavingFiber(bool ended)
{
    // A null first argument tells AddressSanitizer that this stack is finished, so its fake stack
    // can be released.
    __sanitizer_start_switch_fiber(ended ? nullptr : &m_fiberFakeStack, m_callerBottom, m_callerSize);
}

void Fiber::backOnFiber() { __sanitizer_finish_switch_fiber(m_fiberFakeStack, &m_callerBottom, &m_callerSize); }
#else
void Fiber::enteringFiber() { }
void Fiber::backFromFiber() { }
void Fiber::leavingFiber(bool) { }
void Fiber::backOnFiber() { }
#endif

} // namespace bserver
