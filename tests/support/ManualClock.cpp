/*
 * Puts a hand-driven clock in place of the current Clock instance and restores the earlier one on
 * destruction, so nested clocks must end in reverse order of creation.
 */
#include "support/ManualClock.h"

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
    , m_previous(&Clock::instance())
{
    Clock::setInstance(this);
}

ManualClock::~ManualClock() { Clock::setInstance(m_previous); }

void ManualClock::advanceMs(qint64 ms)
{
    // Both clocks move by the same amount here, unlike in setNow().
    m_now = m_now.addMSecs(ms);
    m_monotonic += ms;
}
