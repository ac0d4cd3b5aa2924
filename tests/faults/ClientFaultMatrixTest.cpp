// Every endpoint of the request layer and the team collection's sync against a server that
// fails in every way we know: no answer, a reset in the middle of one, nobody listening, 4xx,
// 5xx, a body that is no JSON, JSON of the wrong shape, a certificate for another host, one
// nobody trusts, and an answer trickled a byte a second. In each cell: the error the request
// layer promises, the connection indicator as the endpoint keeps it, and the local collection
// and its stored text untouched.

#include "support/FaultTlsServer.h"
#include "support/TestCertificate.h"

#include "Api/Api.h"
#include "Exceptions/ApiException.h"
#include "Exceptions/ConnectionException.h"
#include "Exceptions/JsonFormatException.h"
#include "Exceptions/TimeoutException.h"
#include "Exceptions/UserNotFoundException.h"
#include "Helpers/BlockingWait.h"
#include "models/SettingsApp.h"
#include "models/TeamDataCore.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Outcome {
    enum Kind { Value, Api, UserNotFound, Timeout, Connection, Format, Other } kind = Other;
    QString text;
};

const char* kindName(Outcome::Kind kind)
{
    static const char* names[] = {"value", "ApiException", "UserNotFoundException", "TimeoutException",
                                  "ConnectionException", "JsonFormatException", "other error"};
    return names[kind];
}

template <typename T>
QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> task, std::function<QString(const T&)> show)
{
    try {
        const T value = co_await std::move(task);
        co_return Outcome{Outcome::Value, show(value)};
    } catch (const UserNotFoundException& e) {
        co_return Outcome{Outcome::UserNotFound, e.message()};
    } catch (const TimeoutException& e) {
        co_return Outcome{Outcome::Timeout, e.message()};
    } catch (const ConnectionException& e) {
        co_return Outcome{Outcome::Connection, e.message()};
    } catch (const ApiException& e) {
        co_return Outcome{Outcome::Api, e.message()};
    } catch (const JsonFormatException& e) {
        co_return Outcome{Outcome::Format, QString::fromStdString(e.what())};
    } catch (const std::exception& e) {
        co_return Outcome{Outcome::Other, QString::fromStdString(e.what())};
    }
}

QCoro::Task<Outcome> teamSync()
{
    try {
        co_await TeamDataCore::instance().sync(true);
        co_return Outcome{Outcome::Value, QStringLiteral("synced")};
    } catch (const JsonFormatException& e) {
        co_return Outcome{Outcome::Format, QString::fromStdString(e.what())};
    } catch (const std::exception& e) {
        co_return Outcome{Outcome::Other, QString::fromStdString(e.what())};
    }
}

const Team kTeam{QStringLiteral("Team"), QStringLiteral("TeamHash0123456789abcdefghijklm"),
                 QStringLiteral("OwnerHash0123456789abcdefghijk")};
const User kUser{QStringLiteral("Someone"), QString(), QStringLiteral("PublicId0123456789abcdefghijkl"), 1};

QString yes(const bool& v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

enum Indicator { Unchanged, SetTrue, SetFalse };

struct Row {
    const char* name;
    int successStatus;
    bool tracksConnection;    // keeps TeamDataCore::isConnected
    bool readsBody;           // decodes the answer's JSON
    bool swallowsConnection;  // a connection failure yields a value (the version check)
    std::function<QCoro::Task<Outcome>()> call;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table{
        {"createUser", 201, false, false, false, [] { return outcomeOf<bool>(Api::createUser(kUser), yes); }},
        {"updateUser", 200, false, false, false, [] { return outcomeOf<bool>(Api::updateUser(kUser), yes); }},
        {"getUserByHash", 200, false, true, false,
         [] { return outcomeOf<User>(Api::getUserByHash(QStringLiteral("OtherUser0123456789abcdefghijkl")),
                                     [](const User& u) { return u.name; }); }},
        {"updateUserTelegramId", 200, false, false, false,
         [] { return outcomeOf<bool>(Api::updateUserTelegramId(QStringLiteral("12345")), yes); }},
        {"createTeam", 201, false, true, false,
         [] { return outcomeOf<Team>(Api::createTeam(kTeam), [](const Team& t) { return t.teamHash; }); }},
        {"joinTeam", 200, false, true, false,
         [] { return outcomeOf<Team>(Api::joinTeam(kTeam), [](const Team& t) { return t.teamHash; }); }},
        {"updateTeam", 200, false, false, false, [] { return outcomeOf<bool>(Api::updateTeam(kTeam), yes); }},
        {"deleteTeam", 200, false, false, false, [] { return outcomeOf<bool>(Api::deleteTeam(kTeam), yes); }},
        {"unjoinTeam", 200, false, false, false, [] { return outcomeOf<bool>(Api::unjoinTeam(kTeam), yes); }},
        {"deleteUserFromTeam", 200, false, false, false,
         [] { return outcomeOf<bool>(Api::deleteUserFromTeam(kUser, kTeam, true), yes); }},
        {"sendTeamStatus", 200, true, false, false, [] { return outcomeOf<bool>(Api::sendTeamStatus(kTeam, 1), yes); }},
        {"sync", 200, true, true, false,
         [] { return outcomeOf<nlohmann::ordered_json>(Api::sync(), [](const nlohmann::ordered_json& j) {
                  return QString::fromStdString(j.dump());
              }); }},
        {"getLastVersion", 200, false, true, true,
         [] { return outcomeOf<QString>(Api::getLastVersion(), [](const QString& v) { return v; }); }},
        {"TeamDataCore.sync", 200, true, true, false, [] { return teamSync(); }},
    };
    return table;
}

bool isTeamSync(const Row& row) { return std::string(row.name) == "TeamDataCore.sync"; }

enum Column { Timeout, ResetMidAnswer, Refused, ClientError, ServerError, NotJson, WrongShape, OtherHostCertificate,
              UntrustedCertificate, Trickle, ColumnCount };
const char* kColumnNames[] = {"timeout", "reset mid-answer", "refused connection", "4xx", "5xx", "body not JSON",
                              "JSON of the wrong shape", "certificate for another host", "self-signed certificate",
                              "a byte a second"};

struct Expected {
    Outcome::Kind kind;
    QString textStart; // the error's message starts with this (empty: any)
    Indicator indicator;
};

Expected expectedFor(Column column, const Row& row)
{
    const bool teamSyncRow = isTeamSync(row);
    switch (column) {
    case Timeout:
    case Trickle:
        return {teamSyncRow ? Outcome::Value : Outcome::Timeout, {}, Unchanged};
    case ResetMidAnswer:
    case Refused:
    case OtherHostCertificate:
    case UntrustedCertificate:
        return {teamSyncRow || row.swallowsConnection ? Outcome::Value : Outcome::Connection, {},
                row.tracksConnection ? SetFalse : Unchanged};
    case ClientError:
        if (row.swallowsConnection)
            return {Outcome::Value, {}, Unchanged};
        return {teamSyncRow ? Outcome::Value : Outcome::Api, QStringLiteral("http status: 409 body: {\"error\":\"conflict\"}"),
                std::string(row.name) == "sendTeamStatus" ? SetTrue : Unchanged};
    case ServerError:
        return {teamSyncRow ? Outcome::Value : Outcome::Api, QStringLiteral("Server error: maintenance"), Unchanged};
    case NotJson:
        if (teamSyncRow)
            return {Outcome::Value, {}, SetTrue};
        return {row.readsBody ? Outcome::Api : Outcome::Value,
                row.readsBody ? QStringLiteral("The server's answer is not JSON") : QString(),
                row.tracksConnection ? SetTrue : Unchanged};
    case WrongShape:
        if (std::string(row.name) == "getLastVersion" || std::string(row.name) == "sync")
            return {Outcome::Value, {}, row.tracksConnection ? SetTrue : Unchanged};
        return {row.readsBody ? Outcome::Format : Outcome::Value, {}, row.tracksConnection ? SetTrue : Unchanged};
    default:
        return {};
    }
}

FaultTlsServer::Behaviour behaviourFor(Column column, const Row& row)
{
    FaultTlsServer::Behaviour b;
    b.status = row.successStatus;
    switch (column) {
    case Timeout: b.fault = FaultTlsServer::Fault::Silent; break;
    case Trickle: b.fault = FaultTlsServer::Fault::Trickle; break;
    case ResetMidAnswer:
        b.fault = FaultTlsServer::Fault::ResetMidAnswer;
        b.body = R"([{"team":{"name":"A","teamHash":"B","ownerHash":"C"},"list":[]}])";
        break;
    case ClientError: b.status = 409; b.body = R"({"error":"conflict"})"; break;
    case ServerError: b.status = 503; b.body = "maintenance"; b.contentType = "text/plain"; break;
    case NotJson: b.body = "<html>oops</html>"; b.contentType = "text/html"; break;
    case WrongShape: b.body = R"({"unexpected":[1,2,3]})"; break;
    case OtherHostCertificate: b.certificate = &TestCertificate::otherHost(); break;
    case UntrustedCertificate: b.certificate = &TestCertificate::untrusted(); break;
    default: break;
    }
    return b;
}

} // namespace

class ClientFaultMatrix : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        ASSERT_TRUE(SettingsApp::initAt(settingsDir.filePath(QStringLiteral("benchly.ini"))));
        SettingsApp::setMyHashId(QStringLiteral("MyOwnHashId0123456789abcdefghi"));
        TeamDataCore::resetInstance();
        auto& core = TeamDataCore::instance();
        core.addTeam(kTeam);
        core.addTeam(Team{QStringLiteral("Second"), QStringLiteral("SecondHash0123456789abcdefghij"),
                          QStringLiteral("MyOwnHashId0123456789abcdefghi")});
        core.teams->value(kTeam.teamHash)->userCollection = {User{}, kUser};
        core.save();
        server.useForApi();
    }
    void TearDown() override { TeamDataCore::resetInstance(); }

    // Checks one cell's outcome; true when it holds.
    bool check(Column column, const Row& row, const Outcome& got, bool indicatorBefore)
    {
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
        bool ok = true;
        if (got.kind != want.kind) {
            ADD_FAILURE() << "got " << kindName(got.kind) << " (" << got.text.toStdString() << "), expected "
                          << kindName(want.kind);
            ok = false;
        }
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
        if (want.indicator != Unchanged)
            return want.indicator != SetTrue;
        return column == ResetMidAnswer || column == Refused || column == OtherHostCertificate
            || column == UntrustedCertificate;
    }

    QTemporaryDir settingsDir;
    FaultTlsServer server;
    QString collectionBefore;
    QString storedBefore;
};

TEST_F(ClientFaultMatrix, EveryEndpointUnderEveryFault)
{
    int passed = 0;
    int cells = 0;
    collectionBefore = TeamDataCore::instance().toJson();
    storedBefore = SettingsApp::getTeamCollection();
    ASSERT_FALSE(storedBefore.isEmpty());

    // Port of a closed listener: nobody answers there.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    for (int c = 0; c < ColumnCount; ++c) {
        const auto column = static_cast<Column>(c);
        if (column == Timeout || column == Trickle) {
            // These wait out the 3-second limit: all rows at once, none of which may touch the
            // indicator.
            server.setBehaviour(behaviourFor(column, rows().front()));
            TeamDataCore::instance().isConnected = false;
            std::vector<QCoro::Task<Outcome>> running;
            for (const Row& row : rows())
                running.push_back(row.call());
            auto all = [&]() -> QCoro::Task<std::vector<Outcome>> {
                std::vector<Outcome> outcomes;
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
        for (const Row& row : rows()) {
            if (column == Refused)
                Api::setServerHost(refusedHost);
            else
                server.useForApi();
            server.setBehaviour(behaviourFor(column, row));
            const bool before = startingIndicator(column, row);
            TeamDataCore::instance().isConnected = before;
            const int requestsBefore = server.requestCount();
            const Outcome got = blockingWait(row.call());
            passed += check(column, row, got, before);
            ++cells;
            if (column == OtherHostCertificate || column == UntrustedCertificate)
                EXPECT_EQ(server.requestCount(), requestsBefore) << row.name << ": a request reached an unverified server";
        }
    }
    std::printf("client fault matrix: %d of %d cells passed\n", passed, cells);
    EXPECT_EQ(passed, cells);
}
