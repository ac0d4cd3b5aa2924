#pragma once

#include <QDateTime>

// The one source of time for the application. Everything that needs "now" asks
// Clock::instance(); tests install a ManualClock and move it by hand.
class Clock {
public:
    virtual ~Clock() = default;

    // Current local wall-clock time.
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic clock, for measuring intervals.
    virtual qint64 monotonicMs() const = 0;

    static Clock& instance();
    // Installs a clock (not owned); nullptr restores the system clock.
    static void setInstance(Clock* clock);
};
