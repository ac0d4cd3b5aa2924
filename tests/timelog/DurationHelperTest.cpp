/*
 * Checks the text that DurationFormat gives for pairs of duration and mode. Each row of the table
 * at the end becomes a test of its own, named by caseName from its mode and milliseconds, and the
 * single test body compares the result with the expected string.
 */
#include "core/Helpers/DurationHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

using namespace std::chrono;

namespace {

struct FormatCase {
    microseconds duration;
    const char* mode;
    const char* expected;
};

// "smart2_3723000ms": the mode and the duration in milliseconds.
std::string caseName(const FormatCase& c)
{
    // GoogleTest needs unique names of letters, digits and underscores, so the empty mode gets a
    // word of its own. Milliseconds are cut: one hour less a microsecond becomes 3599999ms, still
    // distinct from 3599000ms for 59:59.
    const std::string mode = *c.mode ? c.mode : "empty_mode";
    return mode + "_" + std::to_string(duration_cast<milliseconds>(c.duration).count()) + "ms";
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of FormatCase.
// Failures then show the case name instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << caseName(c); }

class DurationFormatTest : public ::testing::TestWithParam<FormatCase> { };

TEST_P(DurationFormatTest, Formats)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(DurationHelper::DurationFormat(c.duration, QString::fromLatin1(c.mode)).toStdString(), c.expected);
}

constexpr microseconds oneHour2m3s = hours(1) + minutes(2) + seconds(3);
constexpr microseconds fiveMin7s = minutes(5) + seconds(7);

// "ms" leaves the hours out, so 1:02:03 gives 02:03, and "hhmm" pads hours with a space. "smart2"
// shows minutes and seconds below one hour and hours and minutes from exactly one hour on, so
// 59:59 is followed by 01:00.
INSTANTIATE_TEST_SUITE_P(
    Modes, DurationFormatTest,
    ::testing::Values(
        FormatCase { oneHour2m3s, "ms", "02:03" }, FormatCase { oneHour2m3s, "hm", "01:02" },
        FormatCase { oneHour2m3s, "hhmm", " 1h 02m" }, FormatCase { oneHour2m3s, "hms", "01:02:03" },
        FormatCase { oneHour2m3s, "smart2", "01:02" }, FormatCase { fiveMin7s, "ms", "05:07" },
        FormatCase { fiveMin7s, "hm", "00:05" }, FormatCase { fiveMin7s, "hhmm", " 0h 05m" },
        FormatCase { fiveMin7s, "hms", "00:05:07" }, FormatCase { fiveMin7s, "smart2", "05:07" },
        // zero
        FormatCase { microseconds(0), "ms", "00:00" }, FormatCase { microseconds(0), "hm", "00:00" },
        FormatCase { microseconds(0), "smart2", "00:00" }, FormatCase { microseconds(0), "hhmm", " 0h 00m" },
        FormatCase { microseconds(0), "hms", "00:00:00" },
        // the smart2 threshold
        FormatCase { minutes(59) + seconds(59), "smart2", "59:59" },
        FormatCase { hours(1) - microseconds(1), "smart2", "59:59" }, FormatCase { hours(1), "smart2", "01:00" },
        // long durations are not cut
        FormatCase { hours(125) + minutes(4), "hm", "125:04" },
        FormatCase { hours(125) + minutes(4), "hhmm", "125h 04m" }, FormatCase { hours(100), "hms", "100:00:00" },
        // fractions of a second are dropped, never rounded
        FormatCase { seconds(59) + microseconds(999'999), "hms", "00:00:59" },
        // an unknown mode formats like "hms"
        FormatCase { oneHour2m3s, "xyz", "01:02:03" }, FormatCase { oneHour2m3s, "", "01:02:03" },
        FormatCase { oneHour2m3s, "HMS", "01:02:03" }),
    [](const auto& info) { return caseName(info.param); });

} // namespace
