/*
 * Builds the surroundings of a board test and gives it shortcuts to create teams, show them, and
 * read back what was logged and sent. The box store and the team counter last for the whole
 * program, while settings, clock, team collection, server and timers are renewed for each test.
 * SetUp has the server listening before it creates the timers, and TearDown lets the timers finish
 * sending before it removes them and stops the server. A test usually makes teams, shows them,
 * presses buttons, then checks `logged` and `sentStatuses`.
 */
#include "BoardFixture.h"

#include "gui/theme/DarkTheme.h"
#include "core/records/SettingsApp.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TeamDataCore.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

// The program's box store, opened once in a folder that lives as long as the program.
void openBoxStoreOnce()
{
    static QTemporaryDir dir;
    static bool opened = false;
    if (!opened) {
        boxstore::BoxStore::instance().init(dir.path().toStdString());
        DarkTheme::apply(*qApp);
        opened = true;
    }
}

// Never reset between tests, because their logs share one store: in process 500 the teams get the
// hashes "team500-1", "team500-2" and so on.
int g_teamNumber = 0;

} // namespace

void BoardTest::SetUp()
{
    openBoxStoreOnce();
    settings = std::make_unique<TempSettings>();
    ASSERT_TRUE(SettingsApp::initAt(settings->filePath()));
    SettingsApp::setMyHashId(QString::fromLatin1(myHash));
    SettingsApp::setCurrentUser(me());
    TeamDataCore::resetInstance();
    clock = std::make_unique<ManualClock>(at("2026-12-15 09:00"));
    const auto answer = [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("{}", "application/json");
    };
    // Registered before the ".*" route because the server takes the first pattern that matches.
    // `syncAnswer` is read on each request, so a test may change it after SetUp.
    server.http().Post("/api/sync", [this](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(syncAnswer, "application/json");
    });
    server.http().Post(".*", answer);
    server.http().Delete(".*", answer);
    server.start();
    server.useForApi();
    timers = std::make_unique<BoardTimers>();
}

void BoardTest::TearDown()
{
    // Statuses still on their way would reach the next test's server.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timers->isSending(); }, 5000));
    timers.reset();
    server.stop();
    clock.reset();
    TeamDataCore::resetInstance();
}

User BoardTest::me(int status)
{
    return User { QStringLiteral("Me"), QString(), QString::fromLatin1(myHash),
                  static_cast<benchly::StatusCode>(status) };
}

User BoardTest::coworker(const QString& name, int status)
{
    // The hash is built from the name alone, so coworkers with the same name share one hash.
    return User { name, QString(), QStringLiteral("hash-of-") + name + QStringLiteral("-0123456789abcdefghij"),
                  static_cast<benchly::StatusCode>(status) };
}

std::shared_ptr<TeamComplex> BoardTest::makeTeam(std::vector<User> coworkers, const QString& owner, const QString& name)
{
    const Team team { name, QStringLiteral("team%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_teamNumber),
                      owner };
    // The user goes first; tests read their own status through userCollection.first().
    QList<User> users { me() };
    for (User& user : coworkers)
        users.push_back(std::move(user));
    auto record = std::make_shared<TeamComplex>(team, users, benchly::StatusCode::None, benchly::StatusCode::None);
    TeamDataCore::instance().teams->insert(team.teamHash, record);
    return record;
}

std::vector<int> BoardTest::logged(const Team& team)
{
    const StoredTimeLogBox box(TimeLogger::instance().getOrCreateBoxTeam(team));
    std::vector<int> codes;
    // An entry without a status becomes -1 instead of being skipped, so positions still match the
    // log.
    for (qsizetype i = 0; i < box.length(); ++i)
        codes.push_back(static_cast<int>(box.entryAt(i).status.value_or(-1)));
    return codes;
}

QDateTime BoardTest::at(const char* moment)
{
    return QDateTime::fromString(QString::fromLatin1(moment), QStringLiteral("yyyy-MM-dd HH:mm"));
}

void BoardTest::show(const std::vector<std::shared_ptr<TeamComplex>>& records)
{
    timers->setTeams(records);
    for (const auto& record : records)
        EXPECT_TRUE(waitForRestore(record));
}

bool BoardTest::waitForRestore(const std::shared_ptr<TeamComplex>& record) const
{
    return QTest::qWaitFor([&] { return !timers->isRestoring(record->team.teamHash); }, 5000);
}

const WorkTimer& BoardTest::timerOf(const std::shared_ptr<TeamComplex>& record) const
{
    const WorkTimer* timer = timers->timer(record->team.teamHash);
    // Fails the test with a clear message instead of dereferencing null when the team was not
    // shown or has left the board.
    if (!timer)
        throw std::logic_error("the team is not on the board");
    return *timer;
}

void BoardTest::log(const Team& team, int status, const char* moment)
{
    TimeLogger::instance().addLogTeam(team, static_cast<benchly::StatusCode>(status), at(moment));
}

std::vector<int> BoardTest::sentStatuses(std::size_t count)
{
    // A request is recorded on arrival and its body once it has been read.
    const auto complete = [&] {
        const auto received = server.requests();
        // Counts requests to any path and wants a body in each of them, not only in the status
        // posts.
        return received.size() >= count
            && std::all_of(received.begin(), received.end(), [](const auto& r) { return !r.body.empty(); });
    };
    EXPECT_TRUE(QTest::qWaitFor(complete, 5000))
        << "the server received " << server.requests().size() << " of " << count << " requests";
    std::vector<int> codes;
    for (const TlsTestServer::Request& request : server.requests()) {
        // `count` covers all requests, the result only status posts: after two synchronisations
        // and one status, sentStatuses(3) returns a single code.
        if (request.path.find("/status/") == std::string::npos)
            continue;
        const auto body = nlohmann::json::parse(request.body);
        codes.push_back(std::stoi(body.at("user_status").get<std::string>()));
    }
    return codes;
}

std::size_t BoardTest::requestCountAfter(int ms)
{
    // Keeps the event loop running meanwhile, so late sends still go out. The result is the total
    // since the server started, not the number within `ms`.
    QTest::qWait(ms);
    return server.requests().size();
}
