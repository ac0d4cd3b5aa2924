#include "core/time/LocalDay.h"

#include "core/time/LocalOffsetCache.h"

QDateTime LocalDay::startOf(const QDateTime& moment) { return startOf(LocalOffsetCache::local(moment).date()); }

QDateTime LocalDay::startOf(QDate date)
{
    // The first valid moment of the day, also when midnight itself is skipped.
    return LocalOffsetCache::startOfDay(date);
}

QDateTime LocalDay::lastSecondOf(const QDateTime& moment)
{
    return LocalOffsetCache::fromLocal(LocalOffsetCache::local(moment).date(), QTime(23, 59, 59));
}

QDateTime LocalDay::startOfNext(const QDateTime& moment)
{
    return startOf(LocalOffsetCache::local(moment).date().addDays(1));
}
