/*
 * Runs the logger against a real box store in a temporary folder that starts out empty for each
 * test. Entries go in mostly through the logger, and the checks read them back through the logger,
 * through the store or from the box files themselves. Tests of persistence call reopen() halfway,
 * so that what follows has to come from disk. Elapsed time depends on the current moment, which
 * those tests fix with a ManualClock before they ask for it.
 */
#include "TimeLogTestUtil.h"

#include "support/ManualClock.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TimeLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using Log = std::vector<std::pair<int, const char*>>;

Team team(const char* hash, const char* name = "Team")
{
    return Team { QString::fromLatin1(name), QString::fromLatin1(hash), QStringLiteral("owner") };
}

class TimeLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp() at once and gtest then skips the test body, so no
        // test works on a folder that was never created.
        ASSERT_TRUE(dir.isValid());
        reopen();
    }

    // A fresh store and logger over the same folder, as after a restart.
    void reopen()
    {
        // The logger goes before the store it was built on. Assigning the new store destroys the
        // old one, and init() runs after that, so two stores are not at work on the folder
        // together.
        logger.reset();
        store = std::make_unique<boxstore::BoxStore>();
        store->init(dir.path().toStdString());
        logger = std::make_unique<TimeLogger>(*store);
    }

    void write(const Team& t, const Log& entries)
    {
        // The cast lets a case write any plain number as a status, such as the 7 in
        // other_codes_ignored.
        for (const auto& [status, moment] : entries)
            logger->addLogTeam(t, static_cast<benchly::StatusCode>(status), at(QString::fromLatin1(moment)));
    }

    std::vector<std::pair<int, QString>> stored(const Team& t)
    {
        return describe(StoredTimeLogBox(logger->getOrCreateBoxTeam(t)));
    }

    QStringList boxFiles() const
    {
        // Sorted by name, so that the whole list can be compared; files with another ending are
        // left out.
        return QDir(dir.path()).entryList({ QStringLiteral("*.bbox") }, QDir::Files, QDir::Name);
    }

    // Members are destroyed from last to first: logger, store, then the folder with its files.
    // With dir declared last, the folder would be removed under a living store.
    QTemporaryDir dir;
    std::unique_ptr<boxstore::BoxStore> store;
    std::unique_ptr<TimeLogger> logger;
};

// ---- elapsed-time walk ----------------------------------------------------------------------

struct ElapsedCase {
    std::string name;
    Log log;
    const char* now;
    std::chrono::milliseconds elapsed;
};

// gtest finds this overload by the argument type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.name; }

class ElapsedTest : public TimeLoggerTest, public ::testing::WithParamInterface<ElapsedCase> { };

TEST_P(ElapsedTest, WalksBackToTheLastReset)
{
    const ElapsedCase& c = GetParam();
    // calcElapsedByLastTimer() is given no moment, so a period that is still running is measured
    // up to the time set here.
    ManualClock clock(at(QString::fromLatin1(c.now)));
    const Team t = team("elapsed");
    write(t, c.log);
    EXPECT_EQ(logger->calcElapsedByLastTimer(t), c.elapsed);
}

// The sum covers the periods since the last reset. In pause_then_running, 13:00 to 14:00 gives one
// hour and 09:00 to 12:00 three more, so 4; with a reset in between, only the last hour is left.
// Repeats count from the earlier entry: stops at 11:00 and 12:00 after a start at 09:00 give 2
// hours. The night to 31 March skips an hour, so 22:00 to 06:00 is 7 hours, not 8.
INSTANTIATE_TEST_SUITE_P(
    Walk, ElapsedTest,
    ::testing::Values(
        ElapsedCase { "empty", {}, "2024-03-05 10:30", hms(0) },
        ElapsedCase { "running", { { 1, "2024-03-05 09:00" } }, "2024-03-05 10:30", hms(1, 30) },
        ElapsedCase { "pause_then_running",
                      { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" }, { 1, "2024-03-05 13:00" } },
                      "2024-03-05 14:00",
                      hms(4) },
        ElapsedCase { "stops_at_the_reset",
                      { { 1, "2024-03-05 09:00" },
                        { 2, "2024-03-05 12:00" },
                        { 3, "2024-03-05 12:00:01" },
                        { 1, "2024-03-05 13:00" } },
                      "2024-03-05 14:00",
                      hms(1) },
        ElapsedCase { "earlier_of_two_stops_ends",
                      { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 11:00" }, { 2, "2024-03-05 12:00" } },
                      "2024-03-05 18:00",
                      hms(2) },
        ElapsedCase { "earlier_of_two_starts_opens",
                      { { 1, "2024-03-05 09:00" }, { 1, "2024-03-05 10:00" } },
                      "2024-03-05 11:00",
                      hms(2) },
        ElapsedCase { "last_entry_a_reset",
                      { { 1, "2024-03-05 09:00" }, { 3, "2024-03-05 12:00" } },
                      "2024-03-05 18:00",
                      hms(0) },
        ElapsedCase { "other_codes_ignored",
                      { { 1, "2024-03-05 09:00" }, { 7, "2024-03-05 09:30" }, { 2, "2024-03-05 10:00" } },
                      "2024-03-05 18:00",
                      hms(1) },
        ElapsedCase { "over_the_23_hour_night", { { 1, "2024-03-30 22:00" } }, "2024-03-31 06:00", hms(7) }),
    [](const ::testing::TestParamInfo<ElapsedCase>& info) { return info.param.name; });

TEST_F(TimeLoggerTest, ElapsedWalkSkipsEntriesWithoutIntegerStatus)
{
    ManualClock clock(at(QStringLiteral("2024-03-05 12:00")));
    const Team t = team("odd");
    write(t, { { 1, "2024-03-05 09:00" } });
    // The status is the text "3", not an integer. Were it read as a reset, the elapsed time would
    // be zero instead of the three hours since 09:00.
    logger->getOrCreateBoxTeam(t)->append(boxstore::Value(boxstore::List { boxstore::Value("3"), boxstore::Value() }));
    EXPECT_EQ(logger->calcElapsedByLastTimer(t), hms(3));
    // The odd entry is the last one, and the search does not fall back to the start before it.
    EXPECT_FALSE(logger->getLastStatusWasRun(t).status);
}

// ---- store ----------------------------------------------------------------------------------

TEST_F(TimeLoggerTest, EntryIsStoredAsAListOfIntegerAndLocalDateTime)
{
    const Team t = team("abc");
    logger->addLogTeam(t, benchly::StatusCode::Working,
                       QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::LocalTime));
    // The boxes are closed before the file is read from outside the store.
    store->closeAll();

    QFile file(QString::fromStdString(store->dataPath("timerLog_abc")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so any change to the stored form of an entry fails here.
    EXPECT_EQ(file.readAll().toHex(' ').toStdString(),
              "25 00 00 00 00 00 00 00 00 0a 02 00 00 00 01 00 00 00 00 00 00 f0 3f "
              "12 00 00 80 56 fe bc 78 42 00 e5 41 69 78");
}

TEST_F(TimeLoggerTest, LastStatusOfAnUnknownTeamRegistersIt)
{
    const Team t = team("newteam", "New");
    // Asking is enough to create the box and register the team, although the answer itself is
    // empty.
    const TimeLogger::LastStatus last = logger->getLastStatusWasRun(t);
    EXPECT_FALSE(last.status);
    EXPECT_FALSE(last.date);
    ASSERT_NE(logger->logTeam(QStringLiteral("newteam")), nullptr);
    EXPECT_EQ(boxFiles(),
              QStringList({ QStringLiteral("timerlog_newteam.bbox"), QStringLiteral("timerlog_teams.bbox") }));

    reopen();
    ASSERT_EQ(logger->logTeams.size(), 1u);
    EXPECT_EQ(logger->logTeams[0], t);
}

TEST_F(TimeLoggerTest, LogAndRegisterSurviveARestart)
{
    // "bbb" is written before "aaa", so the order found after the restart cannot be the order of
    // writing.
    const Team b = team("bbb", "B");
    const Team a = team("aaa", "A");
    write(b, { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00:00.123" } });
    write(a, { { 3, "2024-03-05 18:00" } });
    // Same hash, new name: the registered team is replaced, and the register still holds two teams
    // below.
    logger->updateBoxTeam(team("bbb", "B renamed"));

    reopen();
    // The register is read in key order of the box of teams.
    ASSERT_EQ(logger->logTeams.size(), 2u);
    EXPECT_EQ(logger->logTeams[0], a);
    EXPECT_EQ(logger->logTeams[1], team("bbb", "B renamed"));
    EXPECT_EQ(stored(b), describe({ { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00:00.123" } }));

    const TimeLogger::LastStatus last = logger->getLastStatusWasRun(b);
    EXPECT_EQ(last.status, 2);
    EXPECT_EQ(last.date, at(QStringLiteral("2024-03-05 12:00:00.123")));
}

TEST_F(TimeLoggerTest, CleanUpIsStored)
{
    const Team t = team("dup");
    write(t,
          { { 1, "2024-03-05 09:00" },
            { 1, "2024-03-05 09:30" },
            { 2, "2024-03-05 12:00" },
            { 2, "2024-03-05 12:05" },
            { 1, "2024-03-05 13:00" } });
    // The end of the period is passed first, its start second.
    const auto batch
        = logger->getStat(t, at(QStringLiteral("2024-03-05 20:00")), at(QStringLiteral("2024-03-05 08:00")));
    ASSERT_TRUE(batch);
    // After the clean-up 09:00 to 12:05 remains; the start at 13:00 has no stop and adds nothing.
    EXPECT_EQ(batch->totalWork, hms(3, 5));

    reopen();
    EXPECT_EQ(stored(t), describe({ { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:05" }, { 1, "2024-03-05 13:00" } }));
    // Appending goes on after the highest key ever given.
    write(t, { { 2, "2024-03-05 14:00" } });
    // The first five entries took keys 0 to 4. Two of them are gone, but their keys are not given
    // out again.
    EXPECT_EQ(store->box("timerLog_dup")->keys().back(), boxstore::Key(5));
}

TEST_F(TimeLoggerTest, ClearKeepsTheTeamDeleteRemovesIt)
{
    const Team kept = team("kept");
    const Team gone = team("gone");
    write(kept, { { 1, "2024-03-05 09:00" } });
    write(gone, { { 1, "2024-03-05 09:00" } });

    logger->clearLogTeam(kept);
    EXPECT_EQ(logger->showRawLog(kept), QString());
    ASSERT_NE(logger->logTeam(QStringLiteral("kept")), nullptr);
    write(kept, { { 2, "2024-03-05 10:00" } });
    // Clearing, unlike a clean-up, starts the keys again at 0.
    EXPECT_EQ(store->box("timerLog_kept")->keys().front(), boxstore::Key(0));

    logger->deleteLogTeam(gone);
    EXPECT_EQ(logger->logTeam(QStringLiteral("gone")), nullptr);
    // The box file disappears with the deletion itself, before any restart.
    EXPECT_EQ(boxFiles(), QStringList({ QStringLiteral("timerlog_kept.bbox"), QStringLiteral("timerlog_teams.bbox") }));
    reopen();
    ASSERT_EQ(logger->logTeams.size(), 1u);
    EXPECT_EQ(logger->logTeams[0].teamHash, QStringLiteral("kept"));
}

TEST_F(TimeLoggerTest, DeleteAllLeavesNoBoxFile)
{
    write(team("one"), { { 1, "2024-03-05 09:00" } });
    write(team("two"), { { 1, "2024-03-05 09:00" } });
    logger->deleteAll();
    EXPECT_TRUE(logger->logTeams.empty());
    store->closeAll();
    EXPECT_TRUE(boxFiles().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no lock file either";
}

TEST_F(TimeLoggerTest, StatisticsAndRawLogOfAStoredLog)
{
    const Team t = team("stat");
    write(
        t,
        { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" }, { 1, "2024-03-06 09:00" }, { 3, "2024-03-06 10:00" } });
    EXPECT_EQ(logger->showRawLog(t).toStdString(),
              "start 2024-03-05 09:00:00.000  \nstop 2024-03-05 12:00:00.000  \n"
              "start 2024-03-06 09:00:00.000  \nreset 2024-03-06 10:00:00.000  \n");

    // Both moments lie on 6 March and the period is widened to whole days, so the hour from 09:00
    // to 10:00 counts and the three hours of 5 March do not.
    const auto oneDay
        = logger->getStat(t, at(QStringLiteral("2024-03-06 00:00")), at(QStringLiteral("2024-03-06 23:00")));
    ASSERT_TRUE(oneDay);
    EXPECT_EQ(oneDay->totalWork, hms(1));
    EXPECT_FALSE(logger->getStat(team("empty")));
}

} // namespace
