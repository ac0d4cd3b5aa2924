#include "core/time/Clock.h"

#include <QElapsedTimer>

namespace {

// The clock of the running system: what Clock::instance() is while no other clock is installed.
class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }

private:
    QElapsedTimer m_elapsed;
};

Clock* g_installed = nullptr;

} // namespace

Clock& Clock::instance()
{
    static SystemClock systemClock;
    return g_installed ? *g_installed : systemClock;
}

void Clock::setInstance(Clock* clock) { g_installed = clock; }
