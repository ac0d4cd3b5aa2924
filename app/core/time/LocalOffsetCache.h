#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// Local time without asking the C library for every moment. Each conversion of a QDateTime in
// local time costs a call into the C library, and without TZ in the environment that call reads
// /etc/localtime again; a long time log makes millions of them. The cache learns the offset from
// UTC once per UTC day (and, on a day with a time-zone transition, the second of the transition)
// and answers date-times with that fixed offset: the same instant, the same local date and time.
//
// The cache belongs to the zone named by TZ when it was filled; refresh() (called at the start of
// every long computation) empties it when TZ has changed since. Safe to use from any thread.
class LocalOffsetCache {
public:
    LocalOffsetCache() = delete;

    // Seconds that local time is ahead of UTC at the instant.
    static int offsetAt(qint64 msSinceEpoch);
    // The instant as a date-time whose date() and time() are the local ones.
    static QDateTime local(qint64 msSinceEpoch);
    static QDateTime local(const QDateTime& moment);
    // The local date of the instant.
    static QDate localDate(qint64 msSinceEpoch);

    // The same instant as QDateTime(date, time, Qt::LocalTime). Near a transition (where a local
    // time may be missing or twice) Qt decides, as it always did.
    static QDateTime fromLocal(QDate date, QTime time);
    // The same instant as date.startOfDay(Qt::LocalTime): the first moment of the local day.
    static QDateTime startOfDay(QDate date);

    // Empties the cache when TZ differs from the value it was filled under.
    static void refresh();
    // Empties the cache (tests and benchmarks that want it cold).
    static void clear();
};
