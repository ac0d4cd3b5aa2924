#pragma once

#include "core/time/LocalOffsetCache.h"

#include <QDateTime>

#include <optional>

// One event of a team's time log as read from its box: 1 = start, 2 = stop, 3 = reset.
struct TimeLogEntry {
    TimeLogEntry() = default;
    TimeLogEntry(std::optional<qint64> status, const QDateTime& moment)
        : status(status)
    {
        if (moment.isValid())
            msSinceEpoch = moment.toMSecsSinceEpoch();
    }

    std::optional<qint64> status; // absent when the stored status is not an integer
    std::optional<qint64> msSinceEpoch; // the moment; absent when it is not a date-time

    bool hasStatus(qint64 code) const { return status && *status == code; }
    // The moment in local time; invalid when absent.
    QDateTime moment() const { return msSinceEpoch ? LocalOffsetCache::local(*msSinceEpoch) : QDateTime(); }
};
