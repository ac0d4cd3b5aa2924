#pragma once

#include <QDateTime>

#include <optional>

// One event of a team's time log as read from its box: 1 = start, 2 = stop, 3 = reset.
struct TimeLogEntry {
    std::optional<qint64> status; // absent when the stored status is not an integer
    QDateTime moment; // local; invalid when the stored moment is not a date-time

    bool hasStatus(qint64 code) const { return status && *status == code; }
};
