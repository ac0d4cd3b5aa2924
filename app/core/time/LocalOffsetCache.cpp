#include "core/time/LocalOffsetCache.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <ctime>
#include <mutex>

namespace {

constexpr qint64 kDayMs = 86'400'000;
// Milliseconds between 1970-01-01 and the local day's start in "local milliseconds".
const qint64 kEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The offset the C library gives, the costly call. On glibc, localtime_r reads the zone once
// (tzset re-reads it; the cache calls it whenever it starts afresh), whereas Qt's local time
// runs tzset at every call, which without TZ checks /etc/localtime each time.
int systemOffsetAt(qint64 ms)
{
#if defined(__GLIBC__)
    const time_t seconds = time_t(floorDiv(ms, 1000));
    struct tm local { };
    if (localtime_r(&seconds, &local))
        return int(local.tm_gmtoff);
#endif
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

// Makes the C library read the time zone again (TZ or /etc/localtime).
void reloadSystemZone()
{
#if defined(__GLIBC__)
    tzset();
#endif
}

// One UTC day [start, start + 1 day): the offset at its start and at its end, and, when they
// differ, the first millisecond of the new offset.
struct Day {
    int offsetBefore = 0;
    int offsetAfter = 0;
    qint64 transitionMs = 0;

    bool constant() const { return offsetBefore == offsetAfter; }
    int offsetAt(qint64 ms) const { return ms < transitionMs ? offsetBefore : offsetAfter; }
};

class Cache {
public:
    Day day(qint64 index)
    {
        std::lock_guard lock(m_mutex);
        if (m_days.isEmpty() && m_zone.isNull()) {
            m_zone = currentZone();
            reloadSystemZone();
        }
        auto found = m_days.constFind(index);
        if (found != m_days.constEnd())
            return *found;
        const qint64 start = index * kDayMs;
        Day day;
        day.offsetBefore = boundaryOffset(start);
        day.offsetAfter = boundaryOffset(start + kDayMs);
        day.transitionMs = start + kDayMs;
        if (!day.constant()) {
            // The first second of the new offset; transitions fall on whole seconds.
            qint64 low = start / 1000; // known: old offset
            qint64 high = (start + kDayMs) / 1000; // known: new offset
            while (high - low > 1) {
                const qint64 mid = low + (high - low) / 2;
                if (systemOffsetAt(mid * 1000) == day.offsetBefore)
                    low = mid;
                else
                    high = mid;
            }
            day.transitionMs = high * 1000;
        }
        m_days.insert(index, day);
        return day;
    }

    void refresh()
    {
        std::lock_guard lock(m_mutex);
        const QByteArray zone = currentZone();
        if (zone != m_zone) {
            m_zone = zone;
            resetLocked();
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_zone = currentZone();
        resetLocked();
    }

    std::atomic<quint64> generation { 1 };

private:
    static QByteArray currentZone()
    {
        // Unset and empty differ: "" is UTC for the C library. Null marks "unset".
        return qEnvironmentVariableIsSet("TZ") ? qgetenv("TZ").append('\0') : QByteArray();
    }

    int boundaryOffset(qint64 ms)
    {
        auto found = m_boundaries.constFind(ms);
        if (found != m_boundaries.constEnd())
            return *found;
        const int offset = systemOffsetAt(ms);
        m_boundaries.insert(ms, offset);
        return offset;
    }

    void resetLocked()
    {
        reloadSystemZone();
        m_days.clear();
        m_boundaries.clear();
        generation.fetch_add(1);
    }

    std::mutex m_mutex;
    QByteArray m_zone;
    QHash<qint64, Day> m_days;
    QHash<qint64, int> m_boundaries;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

// The last day looked up by this thread: a log is read in order, day after day.
struct Shortcut {
    quint64 generation = 0;
    qint64 index = 0;
    Day day;
};
thread_local Shortcut t_last;

const Day& dayOf(qint64 index)
{
    Cache& c = cache();
    const quint64 generation = c.generation.load(std::memory_order_relaxed);
    if (t_last.generation == generation && t_last.index == index)
        return t_last.day;
    t_last = { generation, index, c.day(index) };
    return t_last.day;
}

// True when the offset is the same over the whole of [ms - 1 day, ms + 1 day].
bool steadyAround(qint64 ms, int offset)
{
    const qint64 index = floorDiv(ms, kDayMs);
    for (qint64 i = index - 1; i <= index + 1; ++i) {
        const Day day = dayOf(i);
        if (!day.constant() || day.offsetBefore != offset)
            return false;
    }
    return true;
}

} // namespace

int LocalOffsetCache::offsetAt(qint64 msSinceEpoch)
{
    return dayOf(floorDiv(msSinceEpoch, kDayMs)).offsetAt(msSinceEpoch);
}

QDateTime LocalOffsetCache::local(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, offsetAt(msSinceEpoch));
}

QDateTime LocalOffsetCache::local(const QDateTime& moment)
{
    if (!moment.isValid())
        return moment;
    return local(moment.toMSecsSinceEpoch());
}

QDate LocalOffsetCache::localDate(qint64 msSinceEpoch)
{
    const qint64 localMs = msSinceEpoch + qint64(offsetAt(msSinceEpoch)) * 1000;
    return QDate::fromJulianDay(kEpochJulianDay + floorDiv(localMs, kDayMs));
}

QDateTime LocalOffsetCache::fromLocal(QDate date, QTime time)
{
    if (date.isValid() && time.isValid()) {
        const qint64 localMs = (date.toJulianDay() - kEpochJulianDay) * kDayMs + time.msecsSinceStartOfDay();
        const int guess = offsetAt(localMs);
        const int offset = offsetAt(localMs - qint64(guess) * 1000);
        const qint64 ms = localMs - qint64(offset) * 1000;
        // Far from any transition the local time exists exactly once.
        if (steadyAround(ms, offset))
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QDateTime LocalOffsetCache::startOfDay(QDate date)
{
    const QDateTime midnight = fromLocal(date, QTime(0, 0));
    if (midnight.timeSpec() != Qt::LocalTime)
        return midnight;
    return date.startOfDay(Qt::LocalTime);
}

void LocalOffsetCache::refresh() { cache().refresh(); }

void LocalOffsetCache::clear() { cache().clear(); }
