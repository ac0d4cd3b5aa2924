#pragma once

#include "core/time/Clock.h"

// A clock that only moves when told to; installs itself for its lifetime.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }

    void advanceMs(qint64 ms);
    // Jumps the wall clock (forwards or backwards) without moving the monotonic clock.
    void setNow(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
    Clock* m_previous = nullptr;
};
