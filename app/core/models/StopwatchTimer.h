#pragma once

#include <QtGlobal>

#include <chrono>

// A stopwatch with an added offset. The stopwatch measures running time on the monotonic
// clock of Clock::instance(); it keeps what it measured when stopped and continues from there
// when started again.
class StopwatchTimer {
public:
    using Duration = std::chrono::microseconds;

    // Time added to what the stopwatch measured.
    Duration offset { 0 };
    // True after creation and after reset(), false after start().
    bool isReset = true;

    // offset plus the measured time.
    Duration elapsed() const;
    bool isRunning() const { return m_running; }
    // Starts the stopwatch, keeping what it measured so far.
    void start();
    void stop();
    // Stops the stopwatch, sets its measured time and the offset to zero and marks it reset.
    void reset();

private:
    Duration measured() const;

    bool m_running = false;
    Duration m_measured { 0 }; // measured before the current run
    qint64 m_startedAtMs = 0; // monotonic moment of the current run's start
};
