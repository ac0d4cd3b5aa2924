/*
 * Checks the figures computed from a log: first the mean, median and trimmed mean on bare lists of
 * numbers, then whole batches built from logs. A log is converted to ranges, cut by day and summed
 * into one entry per worked day, from which the batch derives its totals and averages. Expected
 * values are written so that they can be worked out by hand. The last test leaves the period open,
 * so it fixes the current moment with a ManualClock first.
 */
#include "TimeLogTestUtil.h"

#include "core/time/LocalDay.h"
#include "support/ManualClock.h"
#include "core/models/TimeLogger.h"
#include "core/models/TimeStatBatch.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::pair<int, const char*>>;

// ---- list functions -------------------------------------------------------------------------

struct ListCase {
    std::string name;
    std::vector<qint64> values;
    qint64 average;
    qint64 median;
    qint64 truncated;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListFunctionTest : public ::testing::TestWithParam<ListCase> { };

TEST_P(ListFunctionTest, MeanMedianAndTrimmedMean)
{
    const ListCase& c = GetParam();
    // Each function gets a fresh copy, so none of them can depend on an order or a change left
    // behind by the one before.
    std::vector<qint64> values = c.values;
    EXPECT_EQ(TimeStatBatch::_calculateAverage(values), c.average);
    values = c.values;
    EXPECT_EQ(TimeStatBatch::_calculateMedian(values), c.median);
    values = c.values;
    EXPECT_EQ(TimeStatBatch::_calculateTruncatedAverage(values), c.truncated);
}

// One hour in milliseconds.
constexpr qint64 H = 3'600'000;

// n must be at least 1, because back() needs an element. upTo(5, 1000) gives 1, 2, 3, 4, 1000: the
// outlier replaces the n that iota wrote last.
std::vector<qint64> upTo(qint64 n, qint64 outlier)
{
    // 1 .. n-1 and one outlier at the top
    std::vector<qint64> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 1);
    values.back() = outlier;
    return values;
}

// The trimmed mean drops the k smallest and k largest values. For 5 values 0.5 rounds to k = 1: 1,
// 2, 3, 4 and 100 hours have a mean of 22, but a trimmed mean of (2 + 3 + 4) / 3 = 3. For 4 values
// 0.4 rounds to 0 and nothing is dropped. At 15 values k is 2, so 1, 2, 14 and the outlier go and
// 88 / 11 = 8 remains. With an even count the median is the mean of the middle two, and fractions
// are cut toward zero: 1.5 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListFunctionTest,
    ::testing::Values(
        ListCase { "empty", {}, 0, 0, 0 }, ListCase { "one", { 7 }, 7, 7, 7 },
        ListCase { "four_hours_nothing_trimmed", { 10 * H, 1 * H, 3 * H, 2 * H }, 4 * H, 2 * H + H / 2, 4 * H },
        ListCase { "five_hours_one_trimmed_each_end", { 100 * H, 1 * H, 2 * H, 3 * H, 4 * H }, 22 * H, 3 * H, 3 * H },
        ListCase { "pause_counts", { 1, 2 }, 1, 1, 1 }, ListCase { "truncated_toward_zero", { 1, 1, 2 }, 1, 1, 1 },
        ListCase { "negative_truncated_toward_zero", { -1, -2 }, -1, -1, -1 },
        // k = n * 0.1 rounded half away from zero
        ListCase { "k0_at_4", upTo(4, 1000), (1 + 2 + 3 + 1000) / 4, 2, (1 + 2 + 3 + 1000) / 4 },
        ListCase { "k1_at_5", upTo(5, 1000), (10 + 1000) / 5, 3, 9 / 3 },
        ListCase { "k1_at_14", upTo(14, 1000), (91 + 1000) / 14, 7, (91 - 1) / 12 },
        ListCase { "k2_at_15", upTo(15, 1000), (105 + 1000) / 15, 8, (105 - 1 - 2 - 14) / 11 },
        ListCase { "k2_at_24", upTo(24, 1000), (276 + 1000) / 24, 12, (276 - 1 - 2 - 23) / 20 },
        ListCase { "k3_at_25", upTo(25, 1000), (300 + 1000) / 25, 13, (300 - 1 - 2 - 3 - 23 - 24) / 19 }),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// ---- statistics of a log --------------------------------------------------------------------

std::optional<TimeStatBatch> statOf(const Log& entries, const char* firstDay, const char* lastDay)
{
    // A named log, since the calculation may delete repeated entries from what it is given.
    MemoryTimeLogBox log = memoryLog(entries);
    return TimeLogger::calculateStatisticsByTimeLog(
        log, LocalDay::startOf(at(QString::fromLatin1(firstDay) + QStringLiteral(" 12:00"))),
        LocalDay::lastSecondOf(at(QString::fromLatin1(lastDay) + QStringLiteral(" 12:00"))));
}

TEST(Statistics, OneDayWithAPause)
{
    const auto batch = statOf(
        { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" }, { 1, "2024-03-05 13:00" }, { 2, "2024-03-05 17:30" } },
        "2024-03-05", "2024-03-05");
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->statByDay.size(), 1u);
    const TimeStatDay& day = batch->statByDay.front();
    EXPECT_EQ(day.date, at(QStringLiteral("2024-03-05 00:00")));
    EXPECT_EQ(day.work, hms(7, 30));
    // The gap between the two ranges, 12:00 to 13:00; the time before the first start and after
    // the last stop is no pause.
    EXPECT_EQ(day.pause, hms(1));
    EXPECT_EQ(day.pauseCount, 1);
    EXPECT_EQ(*day.workStart, at(QStringLiteral("2024-03-05 09:00")));
    EXPECT_EQ(*day.workFinish, at(QStringLiteral("2024-03-05 17:30")));
    EXPECT_EQ(batch->totalWork, hms(7, 30));
    // Averages of starts and finishes are times since midnight, not moments.
    EXPECT_EQ(batch->averageWorkStart, hms(9));
    EXPECT_EQ(batch->averageWorkFinish, hms(17, 30));
    EXPECT_EQ(batch->totalWorkDays, 1);
    EXPECT_EQ(batch->totalWorkDaysOff, 0);
}

// The range of five seconds at 12:30 is dropped before pauses are counted. The gaps on both sides
// of it become one pause from 12:00 to 13:00, and its five seconds are missing from the 3 + 4
// hours of work.
TEST(Statistics, ShortRangeIsDroppedAndMergesThePauses)
{
    const auto batch = statOf({ { 1, "2024-03-05 09:00" },
                                { 2, "2024-03-05 12:00" },
                                { 1, "2024-03-05 12:30:00" },
                                { 2, "2024-03-05 12:30:05" },
                                { 1, "2024-03-05 13:00" },
                                { 2, "2024-03-05 17:00" } },
                              "2024-03-05", "2024-03-05");
    ASSERT_TRUE(batch);
    const TimeStatDay& day = batch->statByDay.front();
    EXPECT_EQ(day.pause, hms(1));
    EXPECT_EQ(day.pauseCount, 1);
    EXPECT_EQ(day.work, hms(7));
}

// Ten seconds is the shortest length that is kept; one millisecond less is dropped.
TEST(Statistics, TenSecondsStayNineGo)
{
    const auto kept
        = statOf({ { 1, "2024-03-05 09:00:00" }, { 2, "2024-03-05 09:00:10" } }, "2024-03-05", "2024-03-05");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->totalWorkDays, 1);

    const auto dropped
        = statOf({ { 1, "2024-03-05 09:00:00" }, { 2, "2024-03-05 09:00:09.999" } }, "2024-03-05", "2024-03-05");
    ASSERT_TRUE(dropped) << "a period with only short ranges still gives a batch";
    // No day is left, so the averages have nothing to divide by and must come out as zero.
    EXPECT_TRUE(dropped->statByDay.empty());
    EXPECT_EQ(dropped->totalWorkDays, 0);
    EXPECT_EQ(dropped->totalWork, hms(0));
    EXPECT_EQ(dropped->averageWork, hms(0));
}

// Without a single finished range there is no batch at all, unlike a period whose ranges were
// merely too short.
TEST(Statistics, NothingInThePeriodGivesNoResult)
{
    EXPECT_FALSE(statOf({ { 1, "2024-03-04 09:00" }, { 2, "2024-03-04 12:00" } }, "2024-03-05", "2024-03-05"));
    EXPECT_FALSE(statOf({ { 1, "2024-03-05 09:00" } }, "2024-03-05", "2024-03-05")) << "a running period only";
}

TEST(Statistics, NightShiftMakesTwoWorkingDays)
{
    const auto batch = statOf({ { 1, "2024-03-04 22:00" }, { 2, "2024-03-05 02:00" } }, "2024-03-04", "2024-03-05");
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->statByDay.size(), 2u);
    EXPECT_EQ(batch->statByDay[0].work, hms(1, 59, 59));
    EXPECT_EQ(batch->statByDay[1].work, hms(2));
    EXPECT_EQ(batch->totalWorkDays, 2);
    // finishes 23:59 (seconds dropped) and 02:00; starts 22:00 and 00:00
    EXPECT_EQ(batch->averageWorkFinish, (hms(23, 59) + hms(2)) / 2);
    EXPECT_EQ(batch->averageWorkStart, hms(11));
    EXPECT_EQ(batch->medianWorkStart, hms(11));
}

TEST(Statistics, WeekendWorkAndDroppedSeconds)
{
    // 9 and 10 March 2024 are a Saturday and a Sunday.
    const auto batch = statOf({ { 1, "2024-03-09 09:15:59" },
                                { 2, "2024-03-09 10:00" },
                                { 1, "2024-03-10 09:45:00" },
                                { 2, "2024-03-10 10:00" } },
                              "2024-03-04", "2024-03-10");
    ASSERT_TRUE(batch);
    // The period has seven days, but days without work do not count. Both worked days are at the
    // weekend, so they count here and again among the days off below.
    EXPECT_EQ(batch->totalWorkDays, 2);
    EXPECT_EQ(batch->totalWorkDaysOff, 2);
    // 09:15:59 counts as 09:15, and the middle between 09:15 and 09:45 is 09:30 exactly.
    EXPECT_EQ(batch->averageWorkStart, hms(9, 30));
}

TEST(Statistics, FiguresOverDays)
{
    // Daily work of 1, 2, 3, 4 and 14 hours; one pause of an hour on the third day.
    const auto batch = statOf({ { 1, "2024-03-04 08:00" },
                                { 2, "2024-03-04 09:00" },
                                { 1, "2024-03-05 08:00" },
                                { 2, "2024-03-05 10:00" },
                                { 1, "2024-03-06 08:00" },
                                { 2, "2024-03-06 09:00" },
                                { 1, "2024-03-06 10:00" },
                                { 2, "2024-03-06 12:00" },
                                { 1, "2024-03-07 08:00" },
                                { 2, "2024-03-07 12:00" },
                                { 1, "2024-03-08 08:00" },
                                { 2, "2024-03-08 22:00" } },
                              "2024-03-04", "2024-03-10");
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->totalWorkDays, 5);
    EXPECT_EQ(batch->totalWork, hms(24));
    // 4 hours 48 minutes, pulled up by the day of 14 hours. The median and the trimmed mean of 2,
    // 3 and 4 hours both stay at 3.
    EXPECT_EQ(batch->averageWork, hms(24) / 5);
    EXPECT_EQ(batch->medianWork, hms(3));
    EXPECT_EQ(batch->averageTruncatedWork, hms(3));
    EXPECT_EQ(batch->totalPause, hms(1));
    // Days without a pause count as zero: one hour over five days is 12 minutes, the median is 0,
    // and a count of 1 / 5 is cut to 0.
    EXPECT_EQ(batch->averagePause, hms(1) / 5);
    EXPECT_EQ(batch->medianPause, hms(0));
    EXPECT_EQ(batch->averagePauseCount, 0);
    EXPECT_EQ(batch->medianWorkFinish, hms(12));
    EXPECT_EQ(batch->averageTruncatedWorkFinish, hms(11, 20)); // 10:00, 12:00, 12:00 of 9:00..22:00
}

TEST(Statistics, JsonForms)
{
    const auto batch = statOf({ { 1, "2024-03-05 09:00" },
                                { 2, "2024-03-05 12:00" },
                                { 1, "2024-03-05 13:00" },
                                { 2, "2024-03-05 17:30:59" },
                                { 1, "2024-03-06 10:00" },
                                { 2, "2024-03-06 11:00" } },
                              "2024-03-05", "2024-03-06");
    ASSERT_TRUE(batch);
    // The text is compared as a whole, so the order of the keys matters too. Figures of the batch
    // are in milliseconds, work and pause of a day in whole minutes: 7:30:59 on 5 March becomes
    // 450, while the total keeps the 59 seconds.
    EXPECT_EQ(batch->toJson().dump(),
              R"({"averageWork":15329500,"medianWork":15329500,"totalWork":30659000,"totalPause":3600000,)"
              R"("averagePause":1800000,"medianPause":1800000,"averagePauseCount":0,"medianPauseCount":0,)"
              R"("averageWorkStart":34200000,"averageWorkFinish":51300000,"statByDay":{)"
              R"("2024-03-05T00:00:00.000":{"date":"2024-03-05T00:00:00.000","work":450,"pause":60,"pauseCount":1},)"
              R"("2024-03-06T00:00:00.000":{"date":"2024-03-06T00:00:00.000","work":60,"pause":0,"pauseCount":0}}})");
}

// ---- the default period ---------------------------------------------------------------------

TEST(Statistics, DefaultPeriodStartsSevenTimes24HoursBack)
{
    // Now is the first hour of 7 April 2024 in Berlin, a week after the 23-hour day: 7 x 24 hours
    // back is 30 March 23:30, so the period starts on 30 March, not on 31 March.
    ManualClock clock(at(QStringLiteral("2024-04-07 00:30")));
    MemoryTimeLogBox log = memoryLog({ { 1, "2024-03-29 10:00" },
                                       { 2, "2024-03-29 11:00" },
                                       { 1, "2024-03-30 10:00" },
                                       { 2, "2024-03-30 11:00" },
                                       { 1, "2024-03-31 10:00" },
                                       { 2, "2024-03-31 11:00" },
                                       { 1, "2024-04-07 00:00:05" },
                                       { 2, "2024-04-07 00:20" } });
    // The first open value is the end of the period, the second its start.
    const auto batch = TimeLogger::statOfLog(log, std::nullopt, std::nullopt);
    ASSERT_TRUE(batch);
    // Work on 29 March lies before the period and is left out.
    ASSERT_EQ(batch->statByDay.size(), 3u);
    EXPECT_EQ(batch->statByDay[0].date.date(), QDate(2024, 3, 30));
    EXPECT_EQ(batch->statByDay[1].date.date(), QDate(2024, 3, 31));
    EXPECT_EQ(batch->statByDay[2].date.date(), QDate(2024, 4, 7));

    // The given start is widened to its whole day: work from 10:00 to 11:00 on 31 March counts
    // although the start says 18:00.
    const auto fromGivenStart = TimeLogger::statOfLog(log, std::nullopt, at(QStringLiteral("2024-03-31 18:00")));
    ASSERT_TRUE(fromGivenStart);
    EXPECT_EQ(fromGivenStart->statByDay.size(), 2u);

    MemoryTimeLogBox empty;
    EXPECT_FALSE(TimeLogger::statOfLog(empty, std::nullopt, std::nullopt));
}

} // namespace
