#pragma once

#include "core/records/Team.h"
#include "core/models/TimeStatBatch.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class TimeLogger;

// The long computations over a team's time log, run on a worker thread and awaited, so the window
// keeps answering while a long log is read. The worker reads a snapshot of the box taken in one
// locked read; it never writes the box. A repeated event that the computation cleaned in its copy
// is cleaned from the stored log afterwards, on the calling (UI) thread, as getStat would have.
class TimeLogWorker {
public:
    TimeLogWorker() = delete;

    // What getStat gives for the period from `start`'s day to `end`'s day.
    static QCoro::Task<std::optional<TimeStatBatch>> stat(TimeLogger& logger, Team team, QDateTime end,
                                                          QDateTime start);
    // The text of the log page: the raw log (mode 1), or the Markdown of the period's statistics in
    // layout mode - 1 (modes 2 and 3); "" when there is nothing to show.
    static QCoro::Task<QString> render(TimeLogger& logger, Team team, int viewMode, QDateTime end, QDateTime start);

    // Computations started and not yet back on the calling thread (tests wait for 0).
    static int running();
    // Test hook: runs on the worker thread before every computation (empty: nothing).
    static void setBeforeCompute(std::function<void()> hook);
};
