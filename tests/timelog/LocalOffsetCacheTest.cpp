// The offset cache answers exactly what Qt's local time answers, in zones with ordinary
// daylight-saving changes, with a skipped midnight, with half-hour changes and with a skipped day.
#include "core/time/LocalOffsetCache.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <ostream>
#include <string>

namespace {

// Switches the process to another zone for one test, and back.
class ZoneScope {
public:
    // The order matters: the variable is set first, tzset makes the C library read it, and only
    // then does the cache drop what it learned in the old zone.
    explicit ZoneScope(const char* zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
        LocalOffsetCache::refresh();
    }
    ~ZoneScope()
    {
        // The same three steps on the way back. As a destructor this also runs when a failed
        // assertion leaves the test early, so the zone does not leak into later tests.
        qputenv("TZ", m_previous);
        tzset();
        LocalOffsetCache::refresh();
    }

private:
    QByteArray m_previous;
};

struct ZoneCase {
    const char* zone;
    QDate around; // a day with a transition
};

// "Europe_Berlin_20240331": the zone and the day of its transition.
std::string caseName(const ZoneCase& c)
{
    std::string name = c.zone;
    // Test names may hold only letters, digits and underscores, so the slash has to go. The date
    // keeps the two Berlin cases apart.
    std::replace(name.begin(), name.end(), '/', '_');
    return name + "_" + c.around.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// Lets GoogleTest print the readable case name when a parameter is shown.
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << caseName(c); }

class LocalOffsetCacheTest : public ::testing::TestWithParam<ZoneCase> { };

TEST_P(LocalOffsetCacheTest, AnswersWhatQtLocalTimeAnswers)
{
    // Must come before any local time is computed, since both Qt's answers and the cache's depend
    // on the zone.
    const ZoneScope scope(GetParam().zone);
    const QDate around = GetParam().around;
    // Every 7 minutes and 13 seconds over five days around the transition, from both directions.
    const qint64 first = QDateTime(around.addDays(-2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // The bounds are in UTC, so the span is exactly 432000 seconds in every zone. With steps of
    // 433 seconds that makes 998 probes, which fall on ever different minutes of the hour.
    const qint64 last = QDateTime(around.addDays(3), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Walks backwards, so the cache is next asked about a moment earlier than the one it has just
    // answered.
    for (qint64 ms = last; ms >= first; ms -= 433'000) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const QDateTime cached = LocalOffsetCache::local(ms);
        ASSERT_EQ(cached.toMSecsSinceEpoch(), ms);
        ASSERT_EQ(cached.date(), expected.date()) << ms;
        ASSERT_EQ(cached.time(), expected.time()) << ms;
        ASSERT_EQ(LocalOffsetCache::localDate(ms), expected.date()) << ms;
    }
    for (QDate day = around.addDays(-2); day <= around.addDays(2); day = day.addDays(1)) {
        EXPECT_EQ(LocalOffsetCache::startOfDay(day), day.startOfDay(Qt::LocalTime)) << qPrintable(day.toString());
        // Some of these wall times do not exist or occur twice: in Berlin 02:30 is skipped on 31
        // March and repeated on 27 October, and in Sao Paulo 00:00 and 00:30 are skipped on 4
        // November. The cache has to settle on the same instant as Qt.
        for (const QTime time :
             { QTime(0, 0), QTime(0, 30), QTime(1, 0), QTime(2, 30), QTime(3, 0), QTime(23, 59, 59) }) {
            const QDateTime expected(day, time, Qt::LocalTime);
            const QDateTime cached = LocalOffsetCache::fromLocal(day, time);
            EXPECT_EQ(cached.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch())
                << qPrintable(day.toString()) << ' ' << qPrintable(time.toString());
        }
    }
}

// UTC has no transition and serves as the plain case beside the others.
INSTANTIATE_TEST_SUITE_P(Zones, LocalOffsetCacheTest,
                         ::testing::Values(ZoneCase { "Europe/Berlin", QDate(2024, 3, 31) },
                                           ZoneCase { "Europe/Berlin", QDate(2024, 10, 27) },
                                           ZoneCase { "America/Sao_Paulo", QDate(2018, 11, 4) },
                                           ZoneCase { "Australia/Lord_Howe", QDate(2024, 4, 7) },
                                           ZoneCase { "Pacific/Apia", QDate(2011, 12, 30) },
                                           ZoneCase { "UTC", QDate(2024, 3, 31) }),
                         [](const auto& info) { return caseName(info.param); });

TEST(LocalOffsetCacheZone, ForgetsTheOldZoneWhenTzChanges)
{
    // One instant is asked about in two zones, so a Berlin offset kept by the cache would show as
    // 7200 where Tokyo needs 32400.
    const qint64 noon = QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    {
        const ZoneScope berlin("Europe/Berlin");
        EXPECT_EQ(LocalOffsetCache::offsetAt(noon), 7200);
    }
    const ZoneScope tokyo("Asia/Tokyo");
    EXPECT_EQ(LocalOffsetCache::offsetAt(noon), 9 * 3600);
}

} // namespace
