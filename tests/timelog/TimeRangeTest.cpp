/*
 * Checks how a log of status changes becomes a list of time ranges, how those ranges are cut at
 * local midnights, and how a single range measures and prints itself. Most cases are rows of a
 * table: texts are parsed to local moments, run through the static functions of TimeLogger, and
 * compared as text again, so that a failure shows readable times. Converting may also delete
 * repeated entries from the log it is given, so the conversion cases check the log afterwards as
 * well as the ranges.
 */
#include "TimeLogTestUtil.h"

#include "core/time/LocalDay.h"
#include "core/models/TimeLogger.h"
#include "core/models/TimeRange.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::pair<int, const char*>>;
using Ranges = std::vector<std::pair<const char*, const char*>>;

// Formats down to the millisecond, so that a range that is off by a fraction of a second does not
// pass. An open range gets an empty string as its end, which no parsed expectation can equal.
std::vector<std::pair<QString, QString>> texts(const std::vector<TimeRange>& ranges)
{
    std::vector<std::pair<QString, QString>> out;
    for (const TimeRange& range : ranges)
        out.emplace_back(range.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                         range.end ? range.end->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString());
    return out;
}

// Expected texts are parsed and formatted again, so "2024-03-05 09:00" compares equal to a result
// that prints as "2024-03-05 09:00:00.000". Both ends must be given, since at() throws on a text
// it cannot parse.
std::vector<std::pair<QString, QString>> texts(const Ranges& ranges)
{
    std::vector<TimeRange> out;
    for (const auto& [start, end] : ranges)
        out.emplace_back(at(QString::fromLatin1(start)), at(QString::fromLatin1(end)));
    return texts(out);
}

// ---- conversion ----------------------------------------------------------------------------

struct ConversionCase {
    std::string name;
    Log log;
    // A date without a time; the test adds the time of day itself.
    const char* firstDay;
    const char* lastDay;
    Ranges expected;
    // Of repeated starts the first survives, of repeated stops or resets the last. Stops at 10:00,
    // 11:00 and 12:00 leave the one at 12:00, so the range keeps its longest reading.
    std::optional<Log> logAfter; // absent: the log stays as it was
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public ::testing::TestWithParam<ConversionCase> { };

// Two equal codes that follow each other inside the period set off the clean-up, which then covers
// the log as a whole, days before the period included. A repeat that lies entirely outside the
// period sets off nothing and stays in the log.
TEST_P(ConversionTest, ConvertsAndCleans)
{
    const ConversionCase& c = GetParam();
    // A log of its own for each case, and not const, because the conversion may remove entries
    // from it.
    MemoryTimeLogBox log = memoryLog(c.log);
    // Noon is well inside the day and away from the hours at which Berlin changes its clocks, so
    // the day meant is never in doubt.
    const QDateTime from = LocalDay::startOf(at(QString::fromLatin1(c.firstDay) + QStringLiteral(" 12:00")));
    // The period takes in the whole last second of the day: a stop at 23:59:59.500 is inside, one
    // at the following midnight is outside.
    const QDateTime to = LocalDay::lastSecondOf(at(QString::fromLatin1(c.lastDay) + QStringLiteral(" 12:00")));

    // This has to run before the check below, since the conversion is what changes the log.
    EXPECT_EQ(texts(TimeLogger::logToTimeRangeList(log, from, to)), texts(c.expected));
    // Without a logAfter the log is compared with its own input, which shows that nothing was
    // deleted.
    EXPECT_EQ(describe(log), describe(c.logAfter.value_or(c.log)));
}

// A start and the next stop or reset make a range; a start with no end inside the period makes
// none. A stop without a start in the period opens at midnight of its own day: started on 4 March
// at 22:00 and stopped on 5 March at 01:30 gives 00:00 to 01:30. Where repeats are not neighbours
// in the log, nothing can be deleted: the later of two starts then wins, giving 11:00 to 12:00,
// and two stops each open at midnight, giving ranges that overlap. Other codes, such as 5, neither
// end a range nor count as repeats.
INSTANTIATE_TEST_SUITE_P(
    Log, ConversionTest,
    ::testing::Values(
        ConversionCase { "two_ranges",
                         { { 1, "2024-03-05 09:00" },
                           { 2, "2024-03-05 12:00" },
                           { 1, "2024-03-05 13:00" },
                           { 2, "2024-03-05 17:30" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" }, { "2024-03-05 13:00", "2024-03-05 17:30" } } },
        ConversionCase { "reset_ends_a_range",
                         { { 1, "2024-03-05 09:00" }, { 3, "2024-03-05 17:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 17:00" } } },
        ConversionCase { "reset_after_stop_does_nothing",
                         { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" }, { 3, "2024-03-05 12:00:01" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" } } },
        ConversionCase { "running_period_left_out",
                         { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" }, { 1, "2024-03-05 13:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" } } },
        ConversionCase { "stop_without_start_opens_at_its_midnight",
                         { { 1, "2024-03-04 22:00" }, { 2, "2024-03-05 01:30" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 00:00", "2024-03-05 01:30" } } },
        ConversionCase { "last_millisecond_of_period_is_inside",
                         { { 2, "2024-03-05 23:59:59.500" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 00:00", "2024-03-05 23:59:59.500" } } },
        ConversionCase { "next_midnight_is_outside",
                         { { 1, "2024-03-05 20:00" }, { 2, "2024-03-06 00:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         {} },
        ConversionCase { "period_of_several_days",
                         { { 1, "2024-03-03 09:00" },
                           { 2, "2024-03-03 10:00" },
                           { 1, "2024-03-04 09:00" },
                           { 3, "2024-03-04 10:00" },
                           { 1, "2024-03-05 09:00" },
                           { 2, "2024-03-05 10:00" } },
                         "2024-03-04",
                         "2024-03-05",
                         { { "2024-03-04 09:00", "2024-03-04 10:00" }, { "2024-03-05 09:00", "2024-03-05 10:00" } } },
        ConversionCase { "repeated_stop_deletes_the_earlier",
                         { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" }, { 2, "2024-03-05 12:05" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:05" } },
                         Log { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:05" } } },
        ConversionCase { "repeated_start_deletes_the_later",
                         { { 1, "2024-03-05 09:00" }, { 1, "2024-03-05 09:30" }, { 2, "2024-03-05 12:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" } },
                         Log { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" } } },
        ConversionCase { "run_of_three_loses_two",
                         { { 1, "2024-03-05 09:00" },
                           { 2, "2024-03-05 10:00" },
                           { 2, "2024-03-05 11:00" },
                           { 2, "2024-03-05 12:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" } },
                         Log { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" } } },
        ConversionCase { "repeated_resets_keep_the_last",
                         { { 3, "2024-03-05 09:00" }, { 3, "2024-03-05 10:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         {},
                         Log { { 3, "2024-03-05 10:00" } } },
        ConversionCase { "repeat_outside_the_period_is_not_cleaned",
                         { { 1, "2024-03-04 09:00" },
                           { 1, "2024-03-04 10:00" },
                           { 2, "2024-03-04 12:00" },
                           { 1, "2024-03-05 09:00" },
                           { 2, "2024-03-05 12:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" } } },
        ConversionCase { "repeat_inside_the_period_cleans_the_whole_log",
                         { { 1, "2024-03-04 09:00" },
                           { 1, "2024-03-04 10:00" },
                           { 2, "2024-03-04 12:00" },
                           { 1, "2024-03-05 09:00" },
                           { 2, "2024-03-05 12:00" },
                           { 2, "2024-03-05 12:30" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:30" } },
                         Log { { 1, "2024-03-04 09:00" },
                               { 2, "2024-03-04 12:00" },
                               { 1, "2024-03-05 09:00" },
                               { 2, "2024-03-05 12:30" } } },
        // The clock went back: the two starts meet inside the period without being neighbours in
        // the log, so the clean-up finds nothing; the conversion goes on instead of starting over.
        ConversionCase { "repeat_that_is_no_neighbour_in_the_log",
                         { { 1, "2024-03-05 09:00" },
                           { 2, "2024-03-03 10:00" },
                           { 1, "2024-03-05 11:00" },
                           { 2, "2024-03-05 12:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 11:00", "2024-03-05 12:00" } } },
        ConversionCase { "repeated_stops_apart_in_the_log",
                         { { 2, "2024-03-05 12:00" }, { 1, "2024-03-03 10:00" }, { 2, "2024-03-05 13:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 00:00", "2024-03-05 12:00" }, { "2024-03-05 00:00", "2024-03-05 13:00" } } },
        ConversionCase { "other_codes_do_nothing_even_repeated",
                         { { 1, "2024-03-05 09:00" },
                           { 5, "2024-03-05 10:00" },
                           { 5, "2024-03-05 11:00" },
                           { 2, "2024-03-05 12:00" } },
                         "2024-03-05",
                         "2024-03-05",
                         { { "2024-03-05 09:00", "2024-03-05 12:00" } } }),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// The conversion refuses such an entry with an exception, unlike the elapsed-time walk of the
// logger, which passes over it.
TEST(Conversion, EntryWithoutIntegerStatusFails)
{
    MemoryTimeLogBox log = memoryLog({ { 1, "2024-03-05 09:00" } });
    // The entry lies inside the period and follows a valid start, so the exception comes from the
    // missing status and not from an empty period.
    log.append(TimeLogEntry { std::nullopt, at(QStringLiteral("2024-03-05 10:00")) });
    EXPECT_THROW(TimeLogger::logToTimeRangeList(log, at(QStringLiteral("2024-03-05 00:00")),
                                                at(QStringLiteral("2024-03-05 23:59:59"))),
                 std::runtime_error);
}

// Called directly, the clean-up knows no period and looks at neighbours from the first entry to
// the last.
TEST(Conversion, CleanUpWalksTheWholeLog)
{
    MemoryTimeLogBox log = memoryLog({ { 1, "2024-03-01 09:00" },
                                       { 1, "2024-03-01 09:10" },
                                       { 2, "2024-03-01 10:00" },
                                       { 2, "2024-03-01 11:00" },
                                       { 3, "2024-03-01 12:00" },
                                       { 3, "2024-03-01 13:00" },
                                       { 1, "2024-03-02 09:00" } });
    // One entry goes from each of the three pairs: the start at 09:10, the stop at 10:00 and the
    // reset at 12:00. The result is the number of entries removed.
    EXPECT_EQ(TimeLogger::deleteDuplicatesInTimeLog(log), 3);
    EXPECT_EQ(describe(log),
              describe({ { 1, "2024-03-01 09:00" },
                         { 2, "2024-03-01 11:00" },
                         { 3, "2024-03-01 13:00" },
                         { 1, "2024-03-02 09:00" } }));
    // A second run finds no equal neighbours left, so cleaning an already cleaned log changes
    // nothing.
    EXPECT_EQ(TimeLogger::deleteDuplicatesInTimeLog(log), 0);
}

// ---- split by day ---------------------------------------------------------------------------

struct SplitCase {
    std::string name;
    const char* start;
    const char* end;
    Ranges expected;
    // Left empty when the texts of the pieces say enough; the lengths matter mainly where the
    // clock changes, because the texts of a 23-hour day look like those of any other.
    std::vector<std::chrono::milliseconds> diffs; // of the pieces, when checked
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> { };

// A piece that is cut ends at 23:59:59 and the next one begins at 00:00:00, so each midnight
// crossed costs one second. From 22:00 to 02:00 the pieces measure 1:59:59 and 2:00:00, together
// 3:59:59 instead of 4 hours.
TEST_P(SplitTest, CutsAtLocalMidnights)
{
    const SplitCase& c = GetParam();
    const std::vector<TimeRange> pieces = TimeLogger::splitTimeRangeListByDay(
        { TimeRange(at(QString::fromLatin1(c.start)), at(QString::fromLatin1(c.end))) });
    EXPECT_EQ(texts(pieces), texts(c.expected));
    // An empty list means that the lengths are not checked, not that no pieces are expected.
    if (!c.diffs.empty()) {
        std::vector<std::chrono::milliseconds> diffs;
        // diff() counts time that really passed, so it shows a lost or gained hour that the start
        // and end texts hide.
        for (const TimeRange& piece : pieces)
            diffs.push_back(piece.diff());
        EXPECT_EQ(diffs, c.diffs);
    }
}

// A range that ends exactly at midnight still gets a piece on the new day, from 00:00 to 00:00 and
// of no length. On 31 March 2024 the whole-day piece measures 22:59:59, on 27 October 24:59:59,
// although both read 00:00 to 23:59:59. In the night of the 23-hour day, 00:00 to 04:00 is 3
// hours. Cutting by adding 24 hours to a start would miss the midnights after these days.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SplitTest,
    ::testing::Values(
        SplitCase { "inside_one_day",
                    "2024-03-05 09:00",
                    "2024-03-05 17:00",
                    { { "2024-03-05 09:00", "2024-03-05 17:00" } } },
        SplitCase { "over_one_midnight",
                    "2024-03-04 22:00",
                    "2024-03-05 02:00",
                    { { "2024-03-04 22:00", "2024-03-04 23:59:59" }, { "2024-03-05 00:00", "2024-03-05 02:00" } },
                    { hms(1, 59, 59), hms(2) } },
        SplitCase { "over_two_midnights",
                    "2024-03-04 22:00",
                    "2024-03-06 01:00",
                    { { "2024-03-04 22:00", "2024-03-04 23:59:59" },
                      { "2024-03-05 00:00", "2024-03-05 23:59:59" },
                      { "2024-03-06 00:00", "2024-03-06 01:00" } } },
        SplitCase { "ends_at_midnight",
                    "2024-03-04 22:00",
                    "2024-03-05 00:00",
                    { { "2024-03-04 22:00", "2024-03-04 23:59:59" }, { "2024-03-05 00:00", "2024-03-05 00:00" } } },
        // Europe/Berlin: 31 March 2024 has 23 hours, 27 October 2024 has 25.
        SplitCase { "over_a_23_hour_day",
                    "2024-03-30 22:00",
                    "2024-04-01 02:00",
                    { { "2024-03-30 22:00", "2024-03-30 23:59:59" },
                      { "2024-03-31 00:00", "2024-03-31 23:59:59" },
                      { "2024-04-01 00:00", "2024-04-01 02:00" } },
                    { hms(1, 59, 59), hms(22, 59, 59), hms(2) } },
        SplitCase { "over_a_25_hour_day",
                    "2024-10-26 22:00",
                    "2024-10-28 01:00",
                    { { "2024-10-26 22:00", "2024-10-26 23:59:59" },
                      { "2024-10-27 00:00", "2024-10-27 23:59:59" },
                      { "2024-10-28 00:00", "2024-10-28 01:00" } },
                    { hms(1, 59, 59), hms(24, 59, 59), hms(1) } },
        SplitCase { "night_of_the_23_hour_day",
                    "2024-03-30 23:00",
                    "2024-03-31 04:00",
                    { { "2024-03-30 23:00", "2024-03-30 23:59:59" }, { "2024-03-31 00:00", "2024-03-31 04:00" } },
                    { hms(0, 59, 59), hms(3) } }),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// A long range shows that the cuts do not drift from day to day, and a second range behind it that
// the pieces of one do not disturb the other.
TEST(Split, CutsAMonthAtEveryMidnight)
{
    const std::vector<TimeRange> pieces = TimeLogger::splitTimeRangeListByDay(
        { TimeRange(at(QStringLiteral("2024-01-05 10:00")), at(QStringLiteral("2024-02-05 09:00"))),
          TimeRange(at(QStringLiteral("2024-02-06 10:00")), at(QStringLiteral("2024-02-06 11:00"))) });
    // 5 to 31 January gives 27 pieces, 1 to 5 February five more, which makes 32; the short second
    // range adds the last one.
    ASSERT_EQ(pieces.size(), 33u);
    // i runs from 0 to 30. The body also looks at piece i + 1, so the loop stops before piece 31,
    // the last of the first range, which ends at 09:00 and not at 23:59:59.
    for (std::size_t i = 0; i + 1 < 32; ++i) {
        EXPECT_EQ(pieces[i].start.date(), QDate(2024, 1, 5).addDays(static_cast<qint64>(i)));
        // QTime(23, 59, 59) has zero milliseconds, so a piece ending at 23:59:59.999 would fail.
        EXPECT_EQ(pieces[i].end->time(), QTime(23, 59, 59));
        EXPECT_EQ(pieces[i + 1].start.time(), QTime(0, 0));
    }
    // The last piece begins at midnight like the others but keeps the end of the range it was cut
    // from.
    EXPECT_EQ(pieces[31].start, at(QStringLiteral("2024-02-05 00:00")));
    EXPECT_EQ(*pieces[31].end, at(QStringLiteral("2024-02-05 09:00")));
    // A range inside one day keeps its own start and comes after the pieces of the range given
    // before it.
    EXPECT_EQ(pieces[32].start, at(QStringLiteral("2024-02-06 10:00")));
}

// ---- one range ------------------------------------------------------------------------------

TEST(TimeRange, DiffAndText)
{
    const TimeRange workday(at(QStringLiteral("2024-03-05 09:00")), at(QStringLiteral("2024-03-05 12:00")));
    EXPECT_EQ(workday.diff(), hms(3));
    // The length is printed with seconds, the two moments without a date and only to the minute.
    // The blanks at both ends are part of the text and are compared too.
    EXPECT_EQ(workday.toString(), QStringLiteral(" **[03:00:00]** 09:00 - 12:00   "));

    // Built from a start alone, a range has no end: its length is zero rather than the time up to
    // now, and the text says "empty" where the end would stand.
    const TimeRange running(at(QStringLiteral("2024-03-05 09:05")));
    EXPECT_EQ(running.diff(), hms(0));
    EXPECT_EQ(running.toString(), QStringLiteral(" **[00:00:00]** 09:05 - empty   "));

    const TimeRange clockWentBack(at(QStringLiteral("2024-03-05 09:00")), at(QStringLiteral("2024-03-05 08:59:50")));
    // An end before the start gives a negative length; it is neither cut off at zero nor turned
    // positive.
    EXPECT_EQ(clockWentBack.diff(), -hms(0, 0, 10));

    // Real elapsed time over the hour that 31 March 2024 skips in Berlin.
    const TimeRange overTheGap(at(QStringLiteral("2024-03-31 01:00")), at(QStringLiteral("2024-03-31 04:00")));
    // 01:00 is still winter time and 04:00 already summer time, which is 00:00 and 02:00 in UTC:
    // two hours, though the clock moved by three.
    EXPECT_EQ(overTheGap.diff(), hms(2));
}

} // namespace
