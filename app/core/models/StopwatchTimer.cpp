/*
 * Adds up finished runs and the current one, reading the clock only on demand, with no ticking of
 * its own.
 */
#include "core/models/StopwatchTimer.h"

#include "core/time/Clock.h"

StopwatchTimer::Duration StopwatchTimer::measured() const
{
    if (!m_running)
        return m_measured;
    return m_measured + std::chrono::milliseconds(Clock::instance().monotonicMs() - m_startedAtMs);
}

StopwatchTimer::Duration StopwatchTimer::elapsed() const { return offset + measured(); }

void StopwatchTimer::start()
{
    isReset = false;
    if (m_running)
        return;
    m_startedAtMs = Clock::instance().monotonicMs();
    m_running = true;
}

void StopwatchTimer::stop()
{
    if (!m_running)
        return;
    // Must come before m_running is cleared, since measured() would otherwise leave out the
    // current run.
    m_measured = measured();
    m_running = false;
}

void StopwatchTimer::reset()
{
    m_running = false;
    m_measured = Duration { 0 };
    offset = Duration { 0 };
    isReset = true;
}
