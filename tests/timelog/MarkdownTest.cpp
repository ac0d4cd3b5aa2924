/*
 * Fixes the exact text of both markdown layouts, the raw log and the exported file. twoDays() runs
 * a small in-memory log through the statistics, and the rendered result is compared byte for byte
 * with the two constants, which then serve as input for the export tests. Every fixture test runs
 * under a German default locale, so a month or weekday name taken from the locale would show up as
 * a difference.
 */
#include "TimeLogTestUtil.h"

#include "core/time/LocalDay.h"
#include "core/desktop/LogFileWriter.h"
#include "core/models/TimeLogger.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// U+1F5D3 SPIRAL CALENDAR PAD, U+23F3 HOURGLASS WITH FLOWING SAND, U+1F522 INPUT SYMBOL FOR NUMBERS
#define CALENDAR "\xF0\x9F\x97\x93"
// Macros and not constants, because only literals join with the neighbouring literals at compile
// time.
#define HOURGLASS "\xE2\x8F\xB3"
#define NUMBERS "\xF0\x9F\x94\xA2"

// On the first day 3:00 and 4:30 add up to 07:30:00 with one pause between them. The second runs
// from 08:05:00 to 09:07:30: the total keeps the seconds, while the clock times drop them and show
// 09:07.
const std::string kLayout1 = "## " CALENDAR " **Mar 5, 2024**    " HOURGLASS " **07:30:00**    " NUMBERS " **1**    \n"
                             " **[03:00:00]** 09:00 - 12:00    **[04:30:00]** 13:00 - 17:30   &nbsp;\n"
                             "## " CALENDAR " **Mar 10, 2024**    " HOURGLASS " **01:02:30**    " NUMBERS " **0**    \n"
                             " **[01:02:30]** 08:05 - 09:07   &nbsp;\n";

// The pause is the hour from 12:00 to 13:00. The stop that ends the second day has no start after
// it, so it counts as no pause.
const std::string kLayout2 = "# Date Mar 5, 2024, Tuesday\n"
                             "##  Work: 07:30:00   Pause: 01:00:00   Pause count: 1\n"
                             " **[03:00:00]** 09:00 - 12:00   \n"
                             " **[04:30:00]** 13:00 - 17:30   \n"
                             "&nbsp;\n"
                             "# Date Mar 10, 2024, Sunday\n"
                             "##  Work: 01:02:30   Pause: 00:00:00   Pause count: 0\n"
                             " **[01:02:30]** 08:05 - 09:07   \n"
                             "&nbsp;\n";

class MarkdownTest : public ::testing::Test {
protected:
    // Names must stay English whatever the locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Sets the C locale rather than whatever was the default before.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static TimeStatBatch twoDays()
    {
        MemoryTimeLogBox log = memoryLog({ { 1, "2024-03-05 09:00" },
                                           { 2, "2024-03-05 12:00" },
                                           { 1, "2024-03-05 13:00" },
                                           { 3, "2024-03-05 17:30" },
                                           { 1, "2024-03-10 08:05:00" },
                                           { 2, "2024-03-10 09:07:30" } });
        // Here the start of the period comes before its end, the reverse of getStat.
        auto batch = TimeLogger::calculateStatisticsByTimeLog(log, at(QStringLiteral("2024-03-01 00:00")),
                                                              at(QStringLiteral("2024-03-31 23:59:59")));
        EXPECT_TRUE(batch);
        // A missing result is reported above, and the empty batch keeps the value access from
        // being undefined.
        return batch.value_or(TimeStatBatch());
    }
};

TEST_F(MarkdownTest, Layout1ByteForByte) { EXPECT_EQ(twoDays().toMarkDown(1).toUtf8().toStdString(), kLayout1); }

TEST_F(MarkdownTest, Layout2ByteForByte)
{
    const TimeStatBatch batch = twoDays();
    EXPECT_EQ(batch.toMarkDown(2).toUtf8().toStdString(), kLayout2);
    EXPECT_EQ(batch.toMarkDown(0), batch.toMarkDown(2)) << "every layout but 1 is layout 2";
    EXPECT_EQ(batch.statByDay[0].toMarkDown_v1(), batch.statByDay[0].toMarkDown(1));
}

TEST_F(MarkdownTest, DayHeadingsWriteTheYearWithoutPadding)
{
    // A year of three digits shows the difference, since Qt's "yyyy" would write 0999. The day has
    // no sessions, so the headings carry zeros and no session line follows.
    const TimeStatDay day(LocalDay::startOf(QDate(999, 3, 5)));
    EXPECT_EQ(day.toMarkDown_v1().toUtf8().toStdString(),
              "## " CALENDAR " **Mar 5, 999**    " HOURGLASS " **00:00:00**    " NUMBERS " **0**    \n&nbsp;\n");
    EXPECT_EQ(day.toMarkDown_v2().toStdString(),
              "# Date Mar 5, 999, Tuesday\n##  Work: 00:00:00   Pause: 00:00:00   Pause count: 0\n&nbsp;\n");
}

TEST_F(MarkdownTest, EmptyBatchGivesEmptyText)
{
    EXPECT_EQ(TimeStatBatch().toMarkDown(1), QString());
    EXPECT_EQ(TimeStatBatch().toMarkDown(2), QString());
}

TEST_F(MarkdownTest, RawLog)
{
    // Lines keep the order of the log even where the times run backwards, as in the last two. Code
    // 7 has no word, so its line holds only the time.
    MemoryTimeLogBox log = memoryLog({ { 1, "2024-03-05 09:00" },
                                       { 2, "2024-03-05 12:00:00.250" },
                                       { 3, "2024-12-31 23:59:59.999" },
                                       { 7, "2024-03-06 08:00" } });
    EXPECT_EQ(TimeLogger::rawLog(log).toStdString(),
              "start 2024-03-05 09:00:00.000  \n"
              "stop 2024-03-05 12:00:00.250  \n"
              "reset 2024-12-31 23:59:59.999  \n"
              "2024-03-06 08:00:00.000  \n");
    EXPECT_EQ(TimeLogger::rawLog(MemoryTimeLogBox()), QString());
}

TEST_F(MarkdownTest, ExportDropsTheBlankLineMarkersAndReplacesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("benchly_log.md"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // Longer than the new text, so a save that wrote over the file without cutting it would
        // leave a tail of x behind.
        earlier.write(QByteArray(10000, 'x'));
    }
    LogFileWriter::save(path, QString::fromStdString(kLayout2));

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    std::string expected = kLayout2;
    // Removes only the six characters of each marker. The line break after it stays, which is what
    // leaves an empty line.
    for (std::size_t at; (at = expected.find("&nbsp;")) != std::string::npos;)
        expected.erase(at, 6);
    EXPECT_EQ(written.readAll().toStdString(), expected);
    EXPECT_NE(expected.find("\n\n# Date Mar 10"), std::string::npos) << "an empty line between days";

    // Emoji survive as UTF-8. (Windows replaces no file that is open.)
    written.close();
    LogFileWriter::save(path, QString::fromStdString(kLayout1));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("## " CALENDAR " **Mar 5, 2024**"));
}

TEST_F(MarkdownTest, ExportToAMissingFolderFails)
{
    // The temporary folder exists but its subfolder does not: save must report this by throwing
    // and not create the folder or fail silently.
    QTemporaryDir dir;
    EXPECT_THROW(LogFileWriter::save(dir.filePath(QStringLiteral("missing/benchly_log.md")), QStringLiteral("x")),
                 std::runtime_error);
}

} // namespace
