#pragma once

#include <QDateTime>

// Calendar-day arithmetic on local dates. A day starts at its first local moment and is one
// day whatever its length (23 or 25 hours at a daylight-saving change). The date-times answered
// carry the local offset of their instant (see LocalOffsetCache).
class LocalDay {
public:
    LocalDay() = delete;

    // 00:00:00 local of the moment's calendar day.
    static QDateTime startOf(const QDateTime& moment);
    // 00:00:00 local of the date.
    static QDateTime startOf(QDate date);
    // 23:59:59 local of the moment's calendar day.
    static QDateTime lastSecondOf(const QDateTime& moment);
    // 00:00:00 local of the calendar date after the moment's.
    static QDateTime startOfNext(const QDateTime& moment);
};
