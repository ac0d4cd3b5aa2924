// Every endpoint of the request layer, the team collection's sync and the board's controller
// against a server that fails in every way we know: no answer, a reset in the middle of one,
// nobody listening, 4xx, 5xx, a body that is no JSON, JSON of the wrong shape, a certificate for
// another host, one nobody trusts, and an answer trickled a byte a second. In each cell: the
// error the request layer promises (or, for the board, what it shows and reports), the
// connection indicator as the endpoint keeps it, and the local collection and its stored text
// untouched.

#include "support/FaultTlsServer.h"
#include "support/HomeFixture.h"
#include "support/TestCertificate.h"

#include "core/Api/Api.h"
#include "core/Exceptions/ApiException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/JsonFormatException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/Exceptions/UserNotFoundException.h"
#include "core/async/BlockingWait.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "core/models/TeamDataCore.h"
#include "gui/screens/HomeWindowSize.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a call came to, flattened so that a cell can compare it: the kind of result and one text.
// For Value the text is the shown result, for an error it is the error's message. The kind starts
// as Other, which no cell expects.
struct Outcome {
    enum Kind {
        Value,
        Api,
        UserNotFound,
        Timeout,
        Connection,
        Format,
        Other
    } kind = Other;
    QString text;
};

// The kind is used as an index, so the names must stay in the order of Outcome::Kind: Timeout is 3
// and picks the fourth name, "TimeoutException".
const char* kindName(Outcome::Kind kind)
{
    static const char* names[] = { "value",
                                   "ApiException",
                                   "UserNotFoundException",
                                   "TimeoutException",
                                   "ConnectionException",
                                   "JsonFormatException",
                                   "other error" };
    return names[kind];
}

// Awaits a request and turns its result or its exception into an Outcome, so the waiting test gets
// a value to compare instead of a throw. The task and `show` are taken by value because the
// coroutine keeps its parameters in its own frame; a reference to the row's temporary lambda would
// dangle after the first suspension.
template <typename T> QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> task, std::function<QString(const T&)> show)
{
    // The first handler that fits wins. An exception type derived from another one in this chain
    // has to stand above it, and std::exception must stay last, or the specific kinds would be
    // reported as Other.
    try {
        const T value = co_await std::move(task);
        co_return Outcome { Outcome::Value, show(value) };
    } catch (const UserNotFoundException& e) {
        co_return Outcome { Outcome::UserNotFound, e.message() };
    } catch (const TimeoutException& e) {
        co_return Outcome { Outcome::Timeout, e.message() };
    } catch (const ConnectionException& e) {
        co_return Outcome { Outcome::Connection, e.message() };
    } catch (const ApiException& e) {
        co_return Outcome { Outcome::Api, e.message() };
    } catch (const JsonFormatException& e) {
        co_return Outcome { Outcome::Format, QString::fromStdString(e.what()) };
    } catch (const std::exception& e) {
        co_return Outcome { Outcome::Other, QString::fromStdString(e.what()) };
    }
}

// The collection's sync has no result to show, so success is the fixed text "synced". Just the
// format error gets a kind of its own here: a timeout, connection or API error that escaped would
// come out as Other and fail its cell, since this row expects those to be handled inside the sync.
QCoro::Task<Outcome> teamSync()
{
    try {
        co_await TeamDataCore::instance().sync(true);
        co_return Outcome { Outcome::Value, QStringLiteral("synced") };
    } catch (const JsonFormatException& e) {
        co_return Outcome { Outcome::Format, QString::fromStdString(e.what()) };
    } catch (const std::exception& e) {
        co_return Outcome { Outcome::Other, QString::fromStdString(e.what()) };
    }
}

// The user's own hash. It also owns the second team in both fixtures, while the first team belongs
// to someone else.
const QString kMyHash = QStringLiteral("MyOwnHashId0123456789abcdefghi");
const Team kTeam { QStringLiteral("Team"), QStringLiteral("TeamHash0123456789abcdefghijklm"),
                   QStringLiteral("OwnerHash0123456789abcdefghijk") };
const User kUser { QStringLiteral("Someone"), QString(), QStringLiteral("PublicId0123456789abcdefghijkl"),
                   benchly::StatusCode::Working };

// Takes a reference to match the `show` parameter of outcomeOf, which is called with const T& for
// T = bool.
QString yes(const bool& v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// What a call should do to TeamDataCore::isConnected. Unchanged is checked against the value the
// cell started from, the other two against a fixed value.
enum Indicator {
    Unchanged,
    SetTrue,
    SetFalse
};

// One endpoint and the traits from which expectedFor works out its result under each fault. A new
// endpoint needs a row here and, if its traits do not describe it, a case by name there.
struct Row {
    const char* name;
    // Status the server sends in the columns that do not set one themselves; 4xx and 5xx replace
    // it with 409 and 503.
    int successStatus;
    bool tracksConnection; // keeps TeamDataCore::isConnected
    bool readsBody; // decodes the answer's JSON
    bool swallowsConnection; // a connection failure yields a value (the version check)
    // A function and not a task, because a task can be awaited once while the row is used again
    // for each column. The request is made, and its arguments are read, when this is called.
    std::function<QCoro::Task<Outcome>()> call;
};

// Built on first use and then shared by both matrices. The TeamDataCore.sync row must stay last,
// since teamSyncRow() takes the back of the table.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { "createUser", 201, false, false, false, [] { return outcomeOf<bool>(Api::createUser(kUser), yes); } },
        { "updateUser", 200, false, false, false, [] { return outcomeOf<bool>(Api::updateUser(kUser), yes); } },
        { "getUserByHash", 200, false, true, false,
          [] {
              return outcomeOf<User>(Api::getUserByHash(QStringLiteral("OtherUser0123456789abcdefghijkl")),
                                     [](const User& u) { return u.name; });
          } },
        { "updateUserTelegramId", 200, false, false, false,
          [] { return outcomeOf<bool>(Api::updateUserTelegramId(QStringLiteral("12345")), yes); } },
        { "createTeam", 201, false, true, false,
          [] { return outcomeOf<Team>(Api::createTeam(kTeam), [](const Team& t) { return t.teamHash; }); } },
        { "joinTeam", 200, false, true, false,
          [] { return outcomeOf<Team>(Api::joinTeam(kTeam), [](const Team& t) { return t.teamHash; }); } },
        { "updateTeam", 200, false, false, false, [] { return outcomeOf<bool>(Api::updateTeam(kTeam), yes); } },
        { "deleteTeam", 200, false, false, false, [] { return outcomeOf<bool>(Api::deleteTeam(kTeam), yes); } },
        { "unjoinTeam", 200, false, false, false, [] { return outcomeOf<bool>(Api::unjoinTeam(kTeam), yes); } },
        { "deleteUserFromTeam", 200, false, false, false,
          [] { return outcomeOf<bool>(Api::deleteUserFromTeam(kUser, kTeam, true), yes); } },
        { "sendTeamStatus", 200, true, false, false,
          [] { return outcomeOf<bool>(Api::sendTeamStatus(kTeam, benchly::StatusCode::Working), yes); } },
        { "sync", 200, true, true, false,
          [] {
              // The status is read at the time of the call, after SetUp has filled the collection,
              // not when the table is built.
              return outcomeOf<nlohmann::ordered_json>(
                  Api::sync(TeamDataCore::instance().getMyStatus2()),
                  [](const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump()); });
          } },
        { "getLastVersion", 200, false, true, true,
          [] { return outcomeOf<QString>(Api::getLastVersion(), [](const QString& v) { return v; }); } },
        { "TeamDataCore.sync", 200, true, true, false, [] { return teamSync(); } },
    };
    return table;
}

// Rows are told apart by name here and in expectedFor, so renaming one silently changes what it is
// expected to do.
bool isTeamSync(const Row& row) { return std::string(row.name) == "TeamDataCore.sync"; }

// The faults, in the order they are run. ColumnCount bounds the loops and must stay last. Timeout
// here is a different constant from Outcome::Timeout, which is why outcomes are written with their
// scope.
enum Column {
    Timeout,
    ResetMidAnswer,
    Refused,
    ClientError,
    ServerError,
    NotJson,
    WrongShape,
    OtherHostCertificate,
    UntrustedCertificate,
    Trickle,
    ColumnCount
};
// Indexed by Column, so both lists must change together.
const char* kColumnNames[] = { "timeout",
                               "reset mid-answer",
                               "refused connection",
                               "4xx",
                               "5xx",
                               "body not JSON",
                               "JSON of the wrong shape",
                               "certificate for another host",
                               "self-signed certificate",
                               "a byte a second" };

struct Expected {
    Outcome::Kind kind;
    QString textStart; // the error's message starts with this (empty: any)
    Indicator indicator;
};

// The one place that says what each cell should give; the board's matrix uses it too, through the
// team sync row. That row gives a value for all faults except JSON of the wrong shape, which it
// lets through as a format error.
Expected expectedFor(Column column, const Row& row)
{
    const bool teamSyncRow = isTeamSync(row);
    switch (column) {
    // A call that ran out of time leaves the indicator alone, even in rows that track it. The
    // version check is no exception here: swallowsConnection covers failed connections, not
    // timeouts.
    case Timeout:
    case Trickle: return { teamSyncRow ? Outcome::Value : Outcome::Timeout, {}, Unchanged };
    // These four end as unreachable: rows that track the connection must clear the indicator, and
    // the rest must not touch it. For example, sync under a refused connection gives Connection
    // and SetFalse, createUser gives Connection and Unchanged.
    case ResetMidAnswer:
    case Refused:
    case OtherHostCertificate:
    case UntrustedCertificate:
        return { teamSyncRow || row.swallowsConnection ? Outcome::Value : Outcome::Connection,
                 {},
                 row.tracksConnection ? SetFalse : Unchanged };
    case ClientError:
        if (row.swallowsConnection)
            return { Outcome::Value, {}, Unchanged };
        // The text is filled in for the team sync row as well, but check() skips it when the
        // outcome is a value. Of the rows that track the connection, just sendTeamStatus takes a
        // 409 as a sign of being connected; the two syncs leave the indicator as it was.
        return { teamSyncRow ? Outcome::Value : Outcome::Api,
                 QStringLiteral("http status: 409 body: {\"error\":\"conflict\"}"),
                 std::string(row.name) == "sendTeamStatus" ? SetTrue : Unchanged };
    // Unlike a 4xx, a 5xx is not swallowed by the version check, which reports it as an
    // ApiException like the other endpoints.
    case ServerError:
        return { teamSyncRow ? Outcome::Value : Outcome::Api, QStringLiteral("Server error: maintenance"), Unchanged };
    // The status is still the successful one, so rows that do not read the body succeed. Rows that
    // read it fail with an ApiException, yet those that track the connection still set the
    // indicator, because an answer came.
    case NotJson:
        if (teamSyncRow)
            return { Outcome::Value, {}, SetTrue };
        return { row.readsBody ? Outcome::Api : Outcome::Value,
                 row.readsBody ? QStringLiteral("The server's answer is not JSON") : QString(),
                 row.tracksConnection ? SetTrue : Unchanged };
    // Api::sync hands back the parsed JSON as it is, so an unexpected object is still a value
    // there; the same answer becomes a format error one layer up, in TeamDataCore.sync.
    case WrongShape:
        if (std::string(row.name) == "getLastVersion" || std::string(row.name) == "sync")
            return { Outcome::Value, {}, row.tracksConnection ? SetTrue : Unchanged };
        return { row.readsBody ? Outcome::Format : Outcome::Value, {}, row.tracksConnection ? SetTrue : Unchanged };
    default: return {};
    }
}

// A fault that keeps the client from ever reading an answer.
bool failsToConnect(Column column)
{
    // A reset in the middle of an answer belongs here although the connection did open: the call
    // ends as unreachable all the same.
    return column == ResetMidAnswer || column == Refused || column == OtherHostCertificate
        || column == UntrustedCertificate;
}

// host:port of a closed listener: nobody answers there.
QString refusingHost()
{
    // Listening without a port number lets the system choose a free one. An empty result means
    // that listening failed, and both tests stop on it.
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return {};
    // The port must be read before close(), which forgets it.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    return host;
}

// Sets up the server's side of a column. Refused has no case of its own, because its requests go
// to another port and this server does not see them.
FaultTlsServer::Behaviour behaviourFor(Column column, int successStatus)
{
    FaultTlsServer::Behaviour b;
    b.status = successStatus;
    switch (column) {
    case Timeout: b.fault = FaultTlsServer::Fault::Silent; break;
    case Trickle: b.fault = FaultTlsServer::Fault::Trickle; break;
    case ResetMidAnswer:
        b.fault = FaultTlsServer::Fault::ResetMidAnswer;
        // A well-formed team list, so that the cut is the one thing wrong with the answer.
        b.body = R"([{"team":{"name":"A","teamHash":"B","ownerHash":"C"},"list":[]}])";
        break;
    case ClientError:
        // Status and body reappear in the message expectedFor wants, "http status: 409 body:
        // {"error":"conflict"}"; change them together. The same goes for "maintenance" in the 503
        // below.
        b.status = 409;
        b.body = R"({"error":"conflict"})";
        break;
    case ServerError:
        b.status = 503;
        b.body = "maintenance";
        b.contentType = "text/plain";
        break;
    case NotJson:
        // The row's success status is kept, so the body alone is at fault.
        b.body = "<html>oops</html>";
        b.contentType = "text/html";
        break;
    case WrongShape: b.body = R"({"unexpected":[1,2,3]})"; break;
    // The behaviour holds a pointer, so the certificate has to outlive it.
    case OtherHostCertificate: b.certificate = &TestCertificate::otherHost(); break;
    case UntrustedCertificate: b.certificate = &TestCertificate::untrusted(); break;
    default: break;
    }
    return b;
}

} // namespace

class ClientFaultMatrix : public ::testing::Test {
protected:
    // Settings move to a temporary file before anything is written to them, and the core is reset
    // after that, so the collection is built on these settings and not on what an earlier test
    // left.
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        ASSERT_TRUE(SettingsApp::initAt(settingsDir.filePath(QStringLiteral("benchly.ini"))));
        SettingsApp::setMyHashId(kMyHash);
        TeamDataCore::resetInstance();
        auto& core = TeamDataCore::instance();
        core.addTeam(kTeam);
        core.addTeam(Team { QStringLiteral("Second"), QStringLiteral("SecondHash0123456789abcdefghij"), kMyHash });
        // The members are put straight into the team, which must already have been added for the
        // lookup to find it. save() follows so that the stored text includes them.
        core.teams->value(kTeam.teamHash)->userCollection = { User {}, kUser };
        core.save();
        server.useForApi();
    }
    // The core is a singleton; without the reset its teams and indicator would carry over into the
    // next test.
    void TearDown() override { TeamDataCore::resetInstance(); }

    // Checks one cell's outcome; true when it holds.
    bool check(Column column, const Row& row, const Outcome& got, bool indicatorBefore)
    {
        // A copy that can be changed, because one fault below accepts a second kind of outcome.
        Expected want = expectedFor(column, row);
        SCOPED_TRACE(std::string(row.name) + " / " + kColumnNames[column]);
        // When the reset overtakes the half answer, the kernel drops the unread bytes and the
        // HTTP client sees a connection that closed before any reply. It then sends the request
        // again, and a request with a body can stay pending until the 3-second limit: a timeout
        // is as right as a connection error for this fault (both end the call as unreachable).
        if (column == ResetMidAnswer && want.kind == Outcome::Connection && got.kind == Outcome::Timeout) {
            want.kind = Outcome::Timeout;
            want.textStart.clear();
        }
        // The checks go on after a failure, so a bad cell reports all that is wrong with it at
        // once.
        bool ok = true;
        if (got.kind != want.kind) {
            ADD_FAILURE() << "got " << kindName(got.kind) << " (" << got.text.toStdString() << "), expected "
                          << kindName(want.kind);
            ok = false;
        }
        // A value's text is a result and not a message, so it is not compared. The start is
        // enough, which leaves room for details after it.
        if (!want.textStart.isEmpty() && got.kind != Outcome::Value && !got.text.startsWith(want.textStart)) {
            ADD_FAILURE() << "message \"" << got.text.toStdString() << "\" does not start with \""
                          << want.textStart.toStdString() << "\"";
            ok = false;
        }
        const bool indicator = TeamDataCore::instance().isConnected;
        const bool wanted = want.indicator == SetTrue ? true : want.indicator == SetFalse ? false : indicatorBefore;
        if (indicator != wanted) {
            ADD_FAILURE() << "connection indicator " << indicator << ", expected " << wanted;
            ok = false;
        }
        // Both the collection in memory and its stored text are compared, since a failed call
        // could change one and not the other. The test body must have set the two baselines before
        // the first check.
        if (TeamDataCore::instance().toJson() != collectionBefore || SettingsApp::getTeamCollection() != storedBefore) {
            ADD_FAILURE() << "the local collection changed";
            ok = false;
        }
        return ok;
    }

    // The indicator a cell starts from: the opposite of what it should end as, so a change
    // shows; for cells that must leave it alone, the value the fault would wrongly set.
    static bool startingIndicator(Column column, const Row& row)
    {
        const Expected want = expectedFor(column, row);
        // SetTrue starts from false and SetFalse from true. For example, sync with a body that is
        // no JSON starts at false and has to end at true.
        if (want.indicator != Unchanged)
            return want.indicator != SetTrue;
        // A failed connection would wrongly clear the indicator, so such a cell starts at true; an
        // answered one would wrongly set it, so it starts at false. createUser under a refused
        // connection starts at true and must end there.
        return failsToConnect(column);
    }

    QTemporaryDir settingsDir;
    FaultTlsServer server;
    // Set at the start of the test, not in SetUp, and compared by check() in each cell.
    QString collectionBefore;
    QString storedBefore;
};

TEST_F(ClientFaultMatrix, EveryEndpointUnderEveryFault)
{
    int passed = 0;
    int cells = 0;
    // Taken once for the whole run: no cell may change the collection, so a cell that does also
    // makes the cells after it fail. The first failure is the one to look at.
    collectionBefore = TeamDataCore::instance().toJson();
    storedBefore = SettingsApp::getTeamCollection();
    // With nothing stored, the comparison of the stored text would prove little.
    ASSERT_FALSE(storedBefore.isEmpty());

    const QString refusedHost = refusingHost();
    ASSERT_FALSE(refusedHost.isEmpty());

    for (int c = 0; c < ColumnCount; ++c) {
        const auto column = static_cast<Column>(c);
        if (column == Timeout || column == Trickle) {
            // These wait out the 3-second limit: all rows at once, none of which may touch the
            // indicator.
            server.setBehaviour(behaviourFor(column, rows().front().successStatus));
            // The rows of this column share one indicator. If a single call sets it, the checks of
            // all rows here fail, and the message does not tell which call did it.
            TeamDataCore::instance().isConnected = false;
            // A QCoro task starts running when it is created, so all requests are already under
            // way once this list is full. One after another, 14 rows at 3 seconds each would take
            // about 42 seconds a column.
            std::vector<QCoro::Task<Outcome>> running;
            for (const Row& row : rows())
                running.push_back(row.call());
            // The lambda captures by reference and its coroutine uses those captures after
            // suspending, so the closure needs a name that outlives the wait; calling an unnamed
            // one in place would not be equivalent if the task were kept.
            auto all = [&]() -> QCoro::Task<std::vector<Outcome>> {
                std::vector<Outcome> outcomes;
                // Awaited in table order, whichever finishes first, so outcomes[i] belongs to
                // rows()[i].
                for (auto& task : running)
                    outcomes.push_back(co_await std::move(task));
                co_return outcomes;
            };
            const auto outcomes = blockingWait(all());
            for (std::size_t i = 0; i < rows().size(); ++i) {
                passed += check(column, rows()[i], outcomes[i], false);
                ++cells;
            }
            continue;
        }
        // One at a time, since host, server behaviour and indicator are shared and set anew for
        // each row.
        for (const Row& row : rows()) {
            if (column == Refused)
                Api::setServerHost(refusedHost);
            else
                server.useForApi();
            server.setBehaviour(behaviourFor(column, row.successStatus));
            const bool before = startingIndicator(column, row);
            TeamDataCore::instance().isConnected = before;
            // The error kind alone does not show when the client gave up. An unchanged count shows
            // that it sent no request after refusing the certificate.
            const int requestsBefore = server.requestCount();
            const Outcome got = blockingWait(row.call());
            passed += check(column, row, got, before);
            ++cells;
            if (column == OtherHostCertificate || column == UntrustedCertificate)
                EXPECT_EQ(server.requestCount(), requestsBefore)
                    << row.name << ": a request reached an unverified server";
        }
    }
    std::printf("client fault matrix: %d of %d cells passed\n", passed, cells);
    // check() has already recorded the details; this also fails the test if a cell returned false
    // without them.
    EXPECT_EQ(passed, cells);
}

// --- the board's controller -------------------------------------------------------------------

namespace {

// The three ways the board talks to the server; runCell picks both the action and the checks by
// them.
enum class BoardFlow {
    FirstStart,
    Refresh,
    VersionCheck
};

struct BoardRow {
    const char* name;
    BoardFlow flow;
    int successStatus;
};

// The first start creates a user, which the server answers with 201; the other two flows read and
// expect 200.
const BoardRow kBoardRows[] = {
    { "first start on an empty store", BoardFlow::FirstStart, 201 },
    { "refresh of a started board", BoardFlow::Refresh, 200 },
    { "version check", BoardFlow::VersionCheck, 200 },
};

const Row& teamSyncRow() { return rows().back(); }

} // namespace

// The controller on fake platform services: what it shows, stores and reports after each of
// its server flows meets each fault. A fresh controller and a fresh store per cell.
class BoardFaultMatrix : public HomeFixture {
protected:
    // Records a failed check of the current cell.
    void expect(bool holds, const std::string& what)
    {
        // Does not leave the cell, so the later checks still run; the failure is remembered for
        // runCell's result.
        if (!holds) {
            ADD_FAILURE() << what;
            m_cellOk = false;
        }
    }

    bool runCell(Column column, const BoardRow& row, const QString& refusedHost)
    {
        SCOPED_TRACE(std::string(row.name) + " / " + kColumnNames[column]);
        m_cellOk = true;
        // The fixture is shared by all cells of the test, so what the last one stored is wiped
        // here. Settings and core are emptied before the controller is made, so that it starts
        // from the empty state.
        SettingsApp::clear();
        TeamDataCore::resetInstance();
        GlobalVar::instance().currentVersion.clear();
        GlobalVar::instance().lastVersion.clear();
        controller = std::make_unique<HomeController>();
        ProcessExit::setHook([this](int code) { exitCodes.push_back(code); });
        // Before the server is set up and before the baselines are read, so that preparing the
        // board does not count as a change.
        if (row.flow == BoardFlow::Refresh)
            showStartedBoard();
        if (column == Refused)
            Api::setServerHost(refusedHost);
        else
            server.useForApi();
        server.setBehaviour(behaviourFor(column, row.successStatus));

        // The indicator starts where a wrong change would show.
        const Expected syncWant = expectedFor(column, teamSyncRow());
        // A refresh runs the team sync, so it starts opposite to what that row should end as: true
        // for a refused connection, false for a body that is no JSON. The first start and the
        // version check must leave the indicator alone, so they start at the value a wrong change
        // would replace.
        const bool indicatorBefore = row.flow == BoardFlow::Refresh && syncWant.indicator != Unchanged
            ? syncWant.indicator != SetTrue
            : failsToConnect(column);
        TeamDataCore::instance().isConnected = indicatorBefore;
        const QString collectionBefore = TeamDataCore::instance().toJson();
        const QString storedBefore = SettingsApp::getTeamCollection();
        // The fake reporter and the server keep counting from cell to cell, so the checks use
        // differences.
        const qsizetype reportsBefore = platform.crashReporter.reports.size();
        const int requestsBefore = server.requestCount();

        // The flows have to deal with server errors themselves. An exception that gets out fails
        // the cell, but the checks after it still run.
        try {
            switch (row.flow) {
            case BoardFlow::FirstStart: blockingWait(controller->_initState()); break;
            case BoardFlow::Refresh: refreshAsTheTimerDoes(); break;
            case BoardFlow::VersionCheck: blockingWait(controller->_loadVersion()); break;
            }
        } catch (const std::exception& e) {
            expect(false, std::string("the flow let an error escape: ") + e.what());
        }
        const qsizetype reports = platform.crashReporter.reports.size() - reportsBefore;
        const bool indicator = TeamDataCore::instance().isConnected;

        switch (row.flow) {
        case BoardFlow::FirstStart: {
            // A body the client cannot use arrives with a 201, so the user creation goes through
            // and the start must fail at a later step; this holds for all columns, wherever the
            // flow stops.
            expect(!controller->isStarted, "the start completed against a failing server");
            expect(controller->shownTeams->isEmpty(), "the board shows teams nobody created");
            expect(TeamDataCore::instance().teamCollection().isEmpty(), "a team is in the collection");
            expect(SettingsApp::getTeamCollection() == storedBefore, "the stored collection changed");
            expect(reports == 1, "the failed start was reported " + std::to_string(reports) + " times");
            // Only an answer of 201 means the server has the user; the creation reads no body.
            const bool serverTookUser = column == NotJson || column == WrongShape;
            // "No hash stored" must be the opposite of "the server took the user". For a 503, the
            // hash is empty and serverTookUser is false, which passes; for a body that is no JSON,
            // the hash must be filled.
            expect(SettingsApp::getCurrentUser().hash.isEmpty() != serverTookUser,
                   serverTookUser ? "the user the server created is not stored"
                                  : "a profile is stored for a user the server lacks");
            expect(indicator == indicatorBefore, "the connection indicator changed");
            break;
        }
        case BoardFlow::Refresh: {
            expect(TeamDataCore::instance().toJson() == collectionBefore, "the local collection changed");
            expect(SettingsApp::getTeamCollection() == storedBefore, "the stored collection changed");
            // The board must still show the core's own teams, as showStartedBoard set it up, and
            // not an emptied or replaced collection.
            expect(controller->shownTeams == TeamDataCore::instance().teams && controller->shownTeams->size() == 2,
                   "the board no longer shows both teams");
            // An answer of the wrong shape is a fault of the server worth a report; the others
            // are weather, which the indicator shows.
            const qsizetype wantReports = column == WrongShape ? 1 : 0;
            expect(reports == wantReports, "a refresh failure was reported " + std::to_string(reports) + " times");
            // Two teams with at most two users, the same numbers showStartedBoard used for the
            // window.
            const QSizeF size = HomeWindowSize::calc(2, 2, Sizer::getAvatarBoxWidth(), Sizer::getAvatarBoxHeight());
            expect(platform.windowManager.sizeValue == size, "the window was resized for a refresh that failed");
            const bool wanted = syncWant.indicator == SetTrue ? true
                : syncWant.indicator == SetFalse              ? false
                                                              : indicatorBefore;
            expect(indicator == wanted,
                   "connection indicator " + std::to_string(indicator) + ", expected " + std::to_string(wanted));
            break;
        }
        case BoardFlow::VersionCheck:
            // In the request layer a swallowed failure or an odd object still counts as a value.
            // Here that value must not end up as a version number.
            expect(GlobalVar::instance().lastVersion.isEmpty(),
                   "a version was made up from a fault: " + GlobalVar::instance().lastVersion.toStdString());
            expect(reports == 0, "a failed version check was reported");
            expect(indicator == indicatorBefore, "the connection indicator changed");
            break;
        }
        // Without the second check a flow that sends nothing would pass many cells. The refused
        // column has no count to check, as its requests go to the closed port.
        if (column == OtherHostCertificate || column == UntrustedCertificate)
            expect(server.requestCount() == requestsBefore, "a request reached an unverified server");
        else if (column != Refused)
            expect(server.requestCount() > requestsBefore, "the flow never asked the server");
        return m_cellOk;
    }

    // One tick of the refresh timer on a started board, waited for until the board has drawn
    // the refreshed teams or the failure has reached the crash reporter.
    void refreshAsTheTimerDoes()
    {
        bool redrawn = false;
        // Connected before the tick, so a signal sent during the tick itself is not missed.
        const auto connection
            = QObject::connect(controller.get(), &HomeController::teamsChanged, [&] { redrawn = true; });
        const qsizetype reportsBefore = platform.crashReporter.reports.size();
        // The tick hands back nothing to wait on, so the event loop runs until one of the two
        // signs appears. Most faults are not reported, so a failed refresh too must announce
        // teamsChanged. Ten seconds leave room for the 3-second request limit.
        controller->_refreshTick();
        expect(
            QTest::qWaitFor([&] { return redrawn || platform.crashReporter.reports.size() > reportsBefore; }, 10'000),
            "the refresh never ended");
        // The handler writes to a local variable and has to be gone before this method returns.
        QObject::disconnect(connection);
    }

    // A board that started earlier: its user, two teams (one with a coworker) and the counts
    // of the refresh before.
    void showStartedBoard()
    {
        SettingsApp::setMyHashId(kMyHash);
        User me;
        me.hash = kMyHash;
        SettingsApp::setCurrentUser(me);
        TeamDataCore& core = TeamDataCore::instance();
        core.addTeam(kTeam);
        core.addTeam(Team { QStringLiteral("Second"), QStringLiteral("SecondHash0123456789abcdefghij"), kMyHash });
        // The user and one coworker make two, the largest team, which gives the maxUserCount of 2
        // below.
        core.teams->value(kTeam.teamHash)->userCollection = { me, kUser };
        core.teamCount = 2;
        core.maxUserCount = 2;
        core.save();
        // The controller's counts match the core's, and the window has the size that belongs to
        // them, so a later difference comes from the refresh.
        controller->currentUser = me;
        controller->isStarted = true;
        controller->shownTeams = core.teams;
        controller->shownTeamCount = 2;
        controller->shownMaxUserCount = 2;
        const QSizeF size = HomeWindowSize::calc(2, 2, Sizer::getAvatarBoxWidth(), Sizer::getAvatarBoxHeight());
        platform.windowManager.sizeValue = size;
    }

    FaultTlsServer server;

private:
    // Set to true at the start of each cell and cleared by expect().
    bool m_cellOk = true;
};

// Ten faults times three flows, 30 cells. They run one after another, as each replaces the
// controller and the shared singletons, so the two slow columns wait out the request limit in each
// flow.
TEST_F(BoardFaultMatrix, StartRefreshAndVersionCheckUnderEveryFault)
{
    const QString refusedHost = refusingHost();
    ASSERT_FALSE(refusedHost.isEmpty());
    int passed = 0;
    int cells = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        for (const BoardRow& row : kBoardRows) {
            passed += runCell(static_cast<Column>(c), row, refusedHost);
            ++cells;
        }
    }
    std::printf("board fault matrix: %d of %d cells passed\n", passed, cells);
    EXPECT_EQ(passed, cells);
}
