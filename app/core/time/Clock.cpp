#include "time/Clock.h"

#include "time/SystemClock.h"

namespace {
Clock* g_installed = nullptr;
}

Clock& Clock::instance()
{
    static SystemClock systemClock;
    return g_installed ? *g_installed : systemClock;
}

void Clock::setInstance(Clock* clock)
{
    g_installed = clock;
}
