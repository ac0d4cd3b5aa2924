#pragma once

#include "core/models/StopwatchTimer.h"
#include "protocol/StatusCode.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The user's own work timer in one team: a work stopwatch and a pause stopwatch, always in
// one of three states (reset, running, paused), and the rules of its changes. A change answers
// the status codes it produced, in order (start 1, stop 2, reset 3, and the special statuses);
// the owner of the board's timers (BoardTimers) records each of them in the time log, the team
// collection and on the server. The timer itself writes nothing.
class WorkTimer {
public:
    enum class State {
        Reset,
        Running,
        Paused
    };
    using Codes = std::vector<benchly::StatusCode>;

    State state() const;
    // The work time as the button shows it ("smart2").
    QString buttonText() const;
    // The pause time ("smart2") while the pause stopwatch runs, else nothing.
    std::optional<QString> _getPauseTime() const;
    // Red while reset, green while running, orange while paused.
    QColor _getColorByTimerStatus() const;

    Codes _start();
    Codes _stop();
    // A running timer is stopped first, so a stop comes before the reset.
    Codes _reset();
    // The button: stops a running timer, otherwise starts it (a paused one continues).
    Codes _clickTimer();
    // Brings the timer into line with a status the user set elsewhere (another row, another
    // machine): 1 starts a timer that does not run, 2 stops a running one, 3 resets one that is
    // not reset; anything else, or a timer already there, changes nothing.
    Codes follow(benchly::StatusCode status);
    // A special status: busy (11) starts a timer that does not run; vacation (30) and sick (31)
    // reset a running one. The code itself comes last.
    Codes _customStatus(benchly::StatusCode code);
    // Sets both stopwatches from the time log: `elapsed` is the work time since the last reset,
    // `status` and `date` the last entry. Running after a start, paused after a stop (the pause
    // counted from the entry's moment to `now`), reset otherwise. Nothing changes for an empty
    // log (no status).
    void applyRestore(std::chrono::milliseconds elapsed, const std::optional<qint64>& status,
                      const std::optional<QDateTime>& date, const QDateTime& now);

    StopwatchTimer _stopwatch;
    StopwatchTimer _stopwatchPause;

private:
    void _startPause();
    void _stopPause();
};
