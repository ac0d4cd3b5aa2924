/*
 * Runs the command-line sync as a child process and checks its exit code, both output streams and
 * the request it sent. SetUp writes a settings file and starts a loopback server; a test then sets
 * the answer, and runSync starts the child with environment variables that lead it to both. The
 * child shares no memory with the test, so everything it knows arrives through that file and the
 * environment. On failure the stored collection must still be printed, with the error text kept
 * apart on stderr.
 */
#include "support/TestCertificate.h"
#include "support/TlsTestServer.h"

#include "core/records/SettingsApp.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* myHash = "CliUserHash0123456789abcdefghi";

// An exit code of -1 means that the process did not end normally.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    qint64 elapsedMs = 0;
};

} // namespace

// benchly-cli sync, run as its own process against a server on loopback, with the settings
// file in a temporary XDG_CONFIG_HOME.
class SyncCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configHome.isValid());
        // The board's settings file, written as an earlier run of the board would have left it.
        const QString ini = configHome.filePath(QStringLiteral("benchly/benchly.ini"));
        // The path must be benchly/benchly.ini below the directory later passed as
        // XDG_CONFIG_HOME, or the child would not find this file.
        ASSERT_TRUE(SettingsApp::initAt(ini));
        SettingsApp::setMyHashId(QString::fromLatin1(myHash));
        SettingsApp::setTeamCollection(QString::fromStdString(storedCollection.dump()));
        server.http().Post("/api/sync", [this](const httplib::Request& req, httplib::Response& res) {
            // The members are read when the request arrives, so a test has to set them before
            // runSync. The 30 seconds exceed the 20 that runSync waits, so a child without a time
            // limit of its own would fail the test.
            if (neverAnswer)
                server.sleepUnlessStopped(std::chrono::seconds(30));
            res.status = status;
            res.set_content(body, "application/json; charset=UTF-8");
            (void)req;
        });
        server.start();
    }

    CliRun runSync()
    {
        QProcess cli;
        // Starting from the test's own environment keeps variables such as the library search
        // path.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        env.insert(QStringLiteral("BENCHLY_SERVER"), server.hostAndPort());
        env.insert(QStringLiteral("BENCHLY_CA_BUNDLE"), QString::fromStdString(TestCertificate::shared().pemPath()));
        // The offscreen platform lets Qt start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        cli.setProcessEnvironment(env);
        QElapsedTimer elapsed;
        elapsed.start();
        cli.start(QStringLiteral(BENCHLY_CLI_PATH), { QStringLiteral("sync") });
        // A timeout is recorded as a failure but does not leave the function, so the output
        // gathered so far is still returned.
        EXPECT_TRUE(cli.waitForFinished(20'000));
        CliRun run;
        run.elapsedMs = elapsed.elapsed();
        // After a crash exitCode() has no meaning, hence the -1.
        run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        run.out = cli.readAllStandardOutput().toStdString();
        run.err = cli.readAllStandardError().toStdString();
        return run;
    }

    Json storedCollection
        = Json { { "T1",
                   { { "team", { { "name", "Local" }, { "teamHash", "T1" }, { "ownerHash", myHash } } },
                     { "userCollection", Json::array() },
                     { "myStatus", 2 },
                     { "serverStatus", 0 },
                     { "myStatusChangedAt", "2026-03-01T09:15:00.250" } } } };
    QTemporaryDir configHome;
    TlsTestServer server;
    int status = 200;
    std::string body = "[]";
    bool neverAnswer = false;
};

TEST_F(SyncCommand, PrintsTheSynchronisedCollection)
{
    // The server's team name and own status differ from the stored ones, so the checks below can
    // tell which side each value came from.
    body = Json::array(
               { { { "team", { { "name", "Server" }, { "teamHash", "T1" }, { "ownerHash", myHash } } },
                   { "list",
                     Json::array({ { { "name", "Me" }, { "imageUrl", "" }, { "hash", myHash }, { "status", 1 } },
                                   { { "name", "Bo" }, { "imageUrl", "" }, { "hash", "u2" }, { "status", 3 } } }) } } })
               .dump();
    const CliRun run = runSync();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json printed = Json::parse(run.out);
    ASSERT_TRUE(printed.contains("T1"));
    // The local team name wins over the server's, while the user list, empty in the stored
    // collection, is filled with the server's two entries.
    EXPECT_EQ(printed["T1"]["team"]["name"], "Local");
    EXPECT_EQ(printed["T1"]["userCollection"].size(), 2u);
    EXPECT_EQ(printed["T1"]["userCollection"][0]["hash"], myHash);
    EXPECT_EQ(printed["T1"]["userCollection"][1]["hash"], "u2");
    EXPECT_EQ(printed["T1"]["myStatusChangedAt"], "2026-03-01T09:15:00.250");
    // The request carried the stored identity and the stored status.
    const auto sent = server.lastRequest();
    EXPECT_EQ(sent.headers.find("X-User-Hash")->second, myHash);
    // The status_map value is a string that itself contains JSON, so it takes a second parse. The
    // status sent is the stored 2, not the server's 1.
    const Json statusMap = Json::parse(Json::parse(sent.body)["status_map"].get<std::string>());
    EXPECT_EQ(statusMap["T1"]["status"], 2);
}

TEST_F(SyncCommand, ServerErrorExitsOneWithItsTextAndTheCollectionAsItWas)
{
    status = 503;
    body = "maintenance";
    const CliRun run = runSync();
    EXPECT_EQ(run.exitCode, 1);
    // The comparison is exact: nothing else may be written to stderr, and one line break ends the
    // text.
    EXPECT_EQ(run.err, "Server error: maintenance\n");
    EXPECT_EQ(Json::parse(run.out), storedCollection);
}

TEST_F(SyncCommand, ServerThatNeverAnswersEndsAfterTheTimeLimit)
{
    neverAnswer = true;
    const CliRun run = runSync();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(Json::parse(run.out), storedCollection);
    // The lower bound rules out an immediate failure such as a refused connection; the upper one
    // lies well before the server's 30 seconds.
    EXPECT_GE(run.elapsedMs, 2900);
    EXPECT_LT(run.elapsedMs, 10'000);
}
