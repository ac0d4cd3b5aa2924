#pragma once

#include <QDateTime>
#include <QString>

// Date and time texts with fixed English (United States) names, whatever the system locale.
class DateText {
public:
    DateText() = delete;

    // "09:05"
    static QString hourMinute(const QDateTime& moment);
    // "Mar 5, 2024"
    static QString day(const QDateTime& moment);
    // "Mar 5, 2024, Tuesday"
    static QString dayWithWeekday(const QDateTime& moment);
    // "2024-03-05 09:00:00.000", local, no zone
    static QString rawMoment(const QDateTime& moment);
    // "2024-03-05T09:00:00.000", local, no zone
    static QString isoLocal(const QDateTime& moment);
};
