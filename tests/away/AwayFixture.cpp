/*
 * Builds a working board for one test and gives the test its actions and read-backs. A team goes
 * from newTeam, which registers it on the server and in the collection, to show, which puts it on
 * the board, and then to the presses, which act on its timer. The outcome can be read in three
 * places: the box store of this process, the same box files through the command line tool, and the
 * server. The box store stays open across tests, while the user, the settings and the team
 * collection are new for each one, so the logs stay apart by team.
 */
#include "AwayFixture.h"

#include "ServerProcess.h"

#include "core/Api/Api.h"
#include "core/async/BlockingWait.h"
#include "core/Helpers/HashHelper.h"
#include "core/records/SettingsApp.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TeamDataCore.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program's box store, opened once in a folder that lives as long as the program.
QString boxFolder()
{
    static QTemporaryDir dir;
    static bool opened = false;
    if (!opened) {
        boxstore::BoxStore::instance().init(dir.path().toStdString());
        opened = true;
    }
    return dir.path();
}

} // namespace

// The order matters: the store is open before anything is logged, the server host is set before
// the first request, and the clock stands at 09:00 before the timers and the watch are built. The
// fakes must be on the bus before the monitor looks for them.
void AwayTest::SetUp()
{
    boxFolder();
    settings = std::make_unique<TempSettings>();
    ASSERT_TRUE(SettingsApp::initAt(settings->filePath()));
    Api::setServerHost(qEnvironmentVariable("BENCHLY_SERVER"));
    myHash = HashHelper::generateHash();
    ASSERT_TRUE(SettingsApp::setMyHashId(myHash));
    User me;
    me.name = QStringLiteral("Me");
    me.hash = myHash;
    ASSERT_TRUE(blockingWait(Api::createUser(me)));
    SettingsApp::setCurrentUser(me);
    TeamDataCore::resetInstance();
    clock = std::make_unique<ManualClock>(at("09:00"));

    login = std::make_unique<FakeLoginManager>();
    screenSaver = std::make_unique<FakeScreenSaver>();
    ASSERT_TRUE(login->isRegistered() && screenSaver->isRegistered()) << "no session bus: run under dbus-run-session";
    monitor = std::make_unique<DBusAwayMonitor>(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                                /*useX11=*/false);
    // The monitor learns of the session, the lock and the idle time over the bus, so it is not
    // ready when its constructor returns. A test that went on at once could send a lock that
    // nobody hears.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !monitor->loginSession().isEmpty() && monitor->canReportLock() && monitor->canMeasureIdle(); },
        5000));
    timers = std::make_unique<BoardTimers>();
    watch = std::make_unique<AwayWatch>(*timers, monitor.get());
}

void AwayTest::TearDown()
{
    // Statuses still on their way would go out under the next test's identity.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timers->isSending(); }, 5000));
    // The watch holds a reference to the timers and a plain pointer to the monitor, so it goes
    // first. The settings are left to the fixture's destructor and outlast everything reset here.
    watch.reset();
    timers.reset();
    monitor.reset();
    screenSaver.reset();
    login.reset();
    clock.reset();
    TeamDataCore::resetInstance();
}

std::shared_ptr<TeamComplex> AwayTest::newTeam(const QString& name)
{
    // A user belongs to at most five teams: the oldest goes. Its statuses have arrived (the
    // tests wait for them), so nothing is still on its way to it.
    if (m_created.size() >= 5) {
        // New teams are appended, so the front is the oldest: the sixth call deletes the first
        // team and leaves four before adding its own. Only the server's team goes; its entry in
        // the local collection stays.
        blockingWait(Api::deleteTeam(m_created.front()));
        m_created.erase(m_created.begin());
    }
    Team team;
    team.name = name;
    const Team created = blockingWait(Api::createTeam(team));
    m_created.push_back(created);
    // Built from the server's answer and not from the request, since the team hash used as the key
    // comes with the answer. The user is the only member, and both statuses start as None.
    auto record = std::make_shared<TeamComplex>(created, QList<User> { SettingsApp::getCurrentUser() },
                                                benchly::StatusCode::None, benchly::StatusCode::None);
    TeamDataCore::instance().teams->insert(created.teamHash, record);
    return record;
}

void AwayTest::show(const std::vector<std::shared_ptr<TeamComplex>>& records)
{
    timers->setTeams(records);
    // Restoring goes on after setTeams returns, and a press before its end would meet a timer not
    // yet rebuilt. The limit of 5 s applies to each record, not to the whole list.
    for (const auto& record : records)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timers->isRestoring(record->team.teamHash); }, 5000));
}

const WorkTimer& AwayTest::timerOf(const std::shared_ptr<TeamComplex>& record) const
{
    const WorkTimer* timer = timers->timer(record->team.teamHash);
    // The result is a reference and can't express "no timer", so a team that was never shown ends
    // the test with an exception.
    if (!timer)
        throw std::logic_error("the team is not on the board");
    return *timer;
}

void AwayTest::press(const std::shared_ptr<TeamComplex>& record) { timers->_clickTimer(record->team.teamHash); }

void AwayTest::pressAlone(const std::shared_ptr<TeamComplex>& record)
{
    const bool sync = SettingsApp::getIsSyncTimerButton();
    // The option is off only for the length of the press and then gets the value the test had
    // chosen, so later presses and unlocks still follow that choice.
    SettingsApp::setIsSyncTimerButton(false);
    press(record);
    SettingsApp::setIsSyncTimerButton(sync);
}

QStringList AwayTest::logged(const std::shared_ptr<TeamComplex>& record)
{
    // A team that was never pressed gets an empty box here and so an empty list. A start at 09:00
    // and a pause at 10:00 give "1 09:00:00" and "2 10:00:00"; an entry without a status shows -1.
    const StoredTimeLogBox box(TimeLogger::instance().getOrCreateBoxTeam(record->team));
    QStringList lines;
    for (qsizetype i = 0; i < box.length(); ++i) {
        const auto entry = box.entryAt(i);
        lines << QStringLiteral("%1 %2")
                     .arg(entry.status.value_or(-1))
                     .arg(entry.moment().toString(QStringLiteral("HH:mm:ss")));
    }
    return lines;
}

QString AwayTest::cliRawLog(const std::shared_ptr<TeamComplex>& record) const
{
    QProcess process;
    // A separate process reads the folder, so the output shows what has reached the box files and
    // not what this process holds in memory.
    process.start(QStringLiteral(BENCHLY_CLI_PATH),
                  { QStringLiteral("log"), QStringLiteral("raw"), QStringLiteral("--team"), record->team.teamHash,
                    QStringLiteral("--dir"), boxFolder() });
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int AwayTest::serverStatus(const std::shared_ptr<TeamComplex>& record, int expected)
{
    // Stays -1 if no answer lists the team with this user. The first read is immediate and up to
    // 49 more follow, 100 ms apart. A status the server already holds ends the loop at once, so a
    // repeated status is better proved by counting posts.
    int status = -1;
    // A few reads a second: the server limits the requests of one identity.
    for (int attempt = 0; attempt < 50 && status != expected; ++attempt) {
        if (attempt > 0)
            QTest::qWait(100);
        // An empty status map: the answer tells what the server holds and changes nothing.
        const auto answer = blockingWait(Api::sync(nlohmann::ordered_json::object()));
        for (const auto& element : answer) {
            if (element["team"]["teamHash"] != record->team.teamHash.toStdString())
                continue;
            for (const auto& user : element["list"]) {
                if (user["hash"] == myHash.toStdString())
                    status = user["status"];
            }
        }
    }
    return status;
}

int AwayTest::statusPostsLogged(const std::shared_ptr<TeamComplex>& record)
{
    const QString post = QStringLiteral("POST /api/team/%1/status").arg(record->team.teamHash);
    // Counts over the whole server log so far; compare with a count taken earlier, as in
    // postsBefore + 2.
    return int(ServerProcess::log().count(post));
}

QDateTime AwayTest::at(const char* hhmm)
{
    const QString text = QString::fromLatin1(hhmm);
    // The length picks the format: "09:00" has five characters and is read as HH:mm, "10:26:59"
    // has eight and is read with seconds.
    const QTime time = QTime::fromString(text, text.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return QDateTime(QDate(2026, 12, 15), time);
}
