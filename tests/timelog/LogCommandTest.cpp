/*
 * Runs the command line program as a child process on a temporary folder of logs and compares its
 * output with what TimeLogger renders from the same data in this process. The fixture writes the
 * events and keeps the store open, and cli() adds the folder to the arguments and collects exit
 * code and both streams. Since most expected texts come from the logger itself, these tests tie
 * the two renderings together rather than fix the layout. They also check that the command reads
 * without changing the folder.
 */
#include "TimeLogTestUtil.h"

#include "core/models/TimeLogger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Standard output stays as raw bytes for exact comparison. Errors are kept apart, so a test can
// demand that a failed command prints nothing to the output.
struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// The board's log stays open (locked) while the command reads it, as when the board runs.
class LogCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store.init(dir.path().toStdString());
        logger = std::make_unique<TimeLogger>(store);
        // Code 1 starts work, 2 stops it and 3 resets. The first session crosses midnight, one
        // start has half a second, and the days between 5 and 9 March stay empty, so the
        // statistics cover three days.
        for (const auto& [status, moment] : std::vector<std::pair<int, const char*>> { { 1, "2024-03-04 22:00" },
                                                                                       { 2, "2024-03-05 02:00" },
                                                                                       { 1, "2024-03-05 09:00" },
                                                                                       { 2, "2024-03-05 12:00" },
                                                                                       { 1, "2024-03-05 13:00:00.500" },
                                                                                       { 3, "2024-03-05 17:30" },
                                                                                       { 1, "2024-03-09 10:00" },
                                                                                       { 2, "2024-03-09 11:15" } })
            logger->addLogTeam(alpha, static_cast<benchly::StatusCode>(status), at(QString::fromLatin1(moment)));
        // A second team without a name, for the listing that has to fall back on the hash.
        logger->addLogTeam(unnamed, benchly::StatusCode::Working, at(QStringLiteral("2024-03-05 09:00")));
    }

    CliResult cli(QStringList args)
    {
        // The subcommand group goes first and the folder last, so tests pass only what lies
        // between them.
        args.prepend(QStringLiteral("log"));
        args << QStringLiteral("--dir") << dir.path();
        QProcess process;
        process.start(QStringLiteral(BENCHLY_CLI_PATH), args);
        // Waits for the end before exit code and streams are read. A command that hangs fails the
        // check after 30 seconds.
        EXPECT_TRUE(process.waitForFinished(30000));
        return { process.exitCode(), process.readAllStandardOutput(),
                 QString::fromUtf8(process.readAllStandardError()) };
    }

    // Covers names and contents in name order, so a file that is added, removed, renamed or
    // altered gives another digest. File times do not count.
    QByteArray folderDigest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            hash.addData(name.toUtf8());
            hash.addData(file.readAll());
        }
        return hash.result();
    }

    // Members are destroyed in reverse order: the logger goes first, then the store, and the
    // folder is removed last, when nothing in it is open any more.
    QTemporaryDir dir;
    boxstore::BoxStore store;
    std::unique_ptr<TimeLogger> logger;
    // The accented letter checks that names leave the command as UTF-8.
    const Team alpha { QStringLiteral("Alpha \u00e9quipe"), QStringLiteral("alphahash"), QStringLiteral("owner") };
    // The hash has 16 characters, of which the listing shows the first 10 and three dots in place
    // of the missing name.
    const Team unnamed { QString(), QStringLiteral("z123456789abcdef"), QStringLiteral("owner") };
};

TEST_F(LogCommandTest, OutputIsTheBoardsOwnRendering)
{
    const QStringList period { QStringLiteral("--from"), QStringLiteral("2024-03-04"), QStringLiteral("--to"),
                               QStringLiteral("2024-03-10") };
    const QStringList alphaTeam { QStringLiteral("--team"), QStringLiteral("alphahash") };
    // getStat takes the end before the start. Both are given as midnights, and the day of the end
    // still counts in full, like the day given with --to.
    const auto batch
        = logger->getStat(alpha, at(QStringLiteral("2024-03-10 00:00")), at(QStringLiteral("2024-03-04 00:00")));
    ASSERT_TRUE(batch);

    const CliResult teams = cli({ QStringLiteral("teams") });
    EXPECT_EQ(teams.exitCode, 0) << teams.err.toStdString();
    EXPECT_EQ(teams.out.toStdString(), "alphahash\tAlpha \xC3\xA9quipe\nz123456789abcdef\tz123456789...\n");

    // The raw log takes no period here and must match the whole log that the open store holds.
    const CliResult raw = cli(QStringList { QStringLiteral("raw") } + alphaTeam);
    EXPECT_EQ(raw.exitCode, 0) << raw.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(raw.out), logger->showRawLog(alpha));

    const CliResult md1 = cli(QStringList { QStringLiteral("md1") } + alphaTeam + period);
    EXPECT_EQ(md1.exitCode, 0) << md1.err.toStdString();
    EXPECT_EQ(md1.out, batch->toMarkDown(1).toUtf8());
    EXPECT_EQ(batch->statByDay.size(), 3u);

    const CliResult md2 = cli(QStringList { QStringLiteral("md2") } + period); // the first team by default
    EXPECT_EQ(md2.out, batch->toMarkDown(2).toUtf8());

    const CliResult stats = cli(QStringList { QStringLiteral("stats") } + alphaTeam + period);
    // The JSON ends with a line break added by the command, while the markdown outputs are
    // compared without one.
    EXPECT_EQ(stats.out.toStdString(), batch->toJson().dump() + "\n");

    // A period without events is not an error: stats prints null and md1 prints nothing.
    const CliResult nothing = cli({ QStringLiteral("stats"), QStringLiteral("--from"), QStringLiteral("2023-01-01"),
                                    QStringLiteral("--to"), QStringLiteral("2023-01-31") });
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out.toStdString(), "null\n");
    EXPECT_TRUE(cli({ QStringLiteral("md1"), QStringLiteral("--from"), QStringLiteral("2023-01-01"),
                      QStringLiteral("--to"), QStringLiteral("2023-01-31") })
                    .out.isEmpty());
}

TEST_F(LogCommandTest, DefaultPeriodIsTheLastWeek)
{
    // The default period depends on the current day, so the events are placed relative to it. Nine
    // and two days back lie clear of the edges of the week, and only the later session is counted.
    const QDate date = QDate::currentDate();
    const Team today { QStringLiteral("Today"), QStringLiteral("todayhash"), QString() };
    logger->addLogTeam(today, benchly::StatusCode::Working, QDateTime(date.addDays(-9), QTime(10, 0)));
    logger->addLogTeam(today, benchly::StatusCode::Pause, QDateTime(date.addDays(-9), QTime(11, 0)));
    logger->addLogTeam(today, benchly::StatusCode::Working, QDateTime(date.addDays(-2), QTime(10, 0)));
    logger->addLogTeam(today, benchly::StatusCode::Pause, QDateTime(date.addDays(-2), QTime(10, 30)));
    const auto batch = logger->getStat(today);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->statByDay.size(), 1u);

    const CliResult md2 = cli({ QStringLiteral("md2"), QStringLiteral("--team"), QStringLiteral("todayhash") });
    EXPECT_EQ(md2.exitCode, 0) << md2.err.toStdString();
    EXPECT_EQ(md2.out, batch->toMarkDown(2).toUtf8());
}

TEST_F(LogCommandTest, RepeatedEventIsCleanedInMemoryOnly)
{
    // A second stop after the one at 11:15, with no start between them. The statistics take the
    // later one, so the session from 10:00 lasts 01:30:00 instead of 01:15:00.
    logger->addLogTeam(alpha, benchly::StatusCode::Pause, at(QStringLiteral("2024-03-09 11:30")));
    // The command reads the files, so the event has to be on disk first. It also keeps a late
    // write from changing the digest taken next.
    store.box("timerLog_alphahash")->flush();
    const QByteArray before = folderDigest();
    const QStringList args { QStringLiteral("--team"),     QStringLiteral("alphahash"), QStringLiteral("--from"),
                             QStringLiteral("2024-03-09"), QStringLiteral("--to"),      QStringLiteral("2024-03-09") };

    const CliResult md1 = cli(QStringList { QStringLiteral("md1") } + args);
    EXPECT_EQ(md1.exitCode, 0) << md1.err.toStdString();
    EXPECT_TRUE(md1.out.contains(" **[01:30:00]** 10:00 - 11:30   ")) << md1.out.toStdString();
    EXPECT_EQ(folderDigest(), before) << "the command changed a file";
    // Three stops from the setup and the repeated one. A cleaned log would hold only three.
    EXPECT_EQ(logger->showRawLog(alpha).count(QStringLiteral("stop ")), 4) << "the board's log still holds the repeat";

    const auto batch
        = logger->getStat(alpha, at(QStringLiteral("2024-03-09 00:00")), at(QStringLiteral("2024-03-09 00:00")));
    ASSERT_TRUE(batch);
    EXPECT_EQ(md1.out, batch->toMarkDown(1).toUtf8());
}

TEST_F(LogCommandTest, BadInputExitsWithOne)
{
    // `message` is a fragment that the error text must contain, so the user can see which input
    // was refused.
    struct Case {
        QStringList args;
        const char* message;
    };
    // An unknown team, a well-formed date that does not exist, a date without leading zeros, and a
    // word, for which the error has to name the expected format.
    for (const Case& c :
         { Case { { QStringLiteral("raw"), QStringLiteral("--team"), QStringLiteral("nosuchteam") }, "nosuchteam" },
           Case { { QStringLiteral("md1"), QStringLiteral("--from"), QStringLiteral("2024-02-30") }, "2024-02-30" },
           Case { { QStringLiteral("md2"), QStringLiteral("--to"), QStringLiteral("2024-3-5") }, "2024-3-5" },
           Case { { QStringLiteral("stats"), QStringLiteral("--from"), QStringLiteral("yesterday") },
                  "YYYY-MM-DD" } }) {
        const CliResult result = cli(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(c.message))) << result.err.toStdString();
        // Nothing may reach the output on failure, so a caller that redirects it gets no partial
        // result.
        EXPECT_TRUE(result.out.isEmpty());
    }
}

TEST_F(LogCommandTest, ReadsABoxLeftInItsCompactionFile)
{
    // Taken while the box is still open under its usual name, as the text to expect later.
    const QString raw = logger->showRawLog(alpha);
    // The box must be closed before its file is moved, as Windows does not rename an open file.
    // After the rename the data exists only under the compaction name, as after a compaction that
    // was cut short.
    store.close("timerLog_alphahash");
    ASSERT_TRUE(QFile::rename(QString::fromStdString(store.dataPath("timerLog_alphahash")),
                              QString::fromStdString(store.compactionPath("timerLog_alphahash"))));
    const CliResult result = cli({ QStringLiteral("raw"), QStringLiteral("--team"), QStringLiteral("alphahash") });
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out), raw);
}

// Stands outside the fixture, whose setup would fill the folder.
TEST(LogCommand, EmptyFolderHasNoTeams)
{
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral(BENCHLY_CLI_PATH),
                  { QStringLiteral("log"), QStringLiteral("teams"), QStringLiteral("--dir"), dir.path() });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "reading created a file";
}

} // namespace
