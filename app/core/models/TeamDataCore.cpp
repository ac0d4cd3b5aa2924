/*
 * Holds the shared team records, keeps them as text in the settings and merges the server's
 * answers into them. The constructor loads the stored form, while addTeam, removeTeam and clear
 * edit the current map and save it. A synchronisation sends getMyStatus2(), awaits Api::sync and
 * passes the answer to mergeAnswer, which checks all of it, builds a new map around the existing
 * records and swaps that in. Known records therefore keep their identity and local status, and
 * teams missing from the answer drop out.
 */
#include "core/models/TeamDataCore.h"

#include "core/Api/Api.h"
#include "core/Api/ApiConnection.h"
#include "core/Exceptions/ApiException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/JsonFormatException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/containers/InstanceSlot.h"
#include "core/time/Clock.h"
#include "core/json/JsonField.h"
#include "core/records/SettingsApp.h"
#include "core/records/User.h"
#include "protocol/StatusCode.h"

#include <QDate>
#include <QTimeZone>

namespace {

// A stored collection this short cannot hold a team; it is ignored at start.
constexpr qsizetype minStoredLength = 11;

} // namespace

TeamDataCore& TeamDataCore::instance()
{
    return InstanceSlot<TeamDataCore>::get([] { return new TeamDataCore(); });
}

void TeamDataCore::resetInstance() { InstanceSlot<TeamDataCore>::reset(); }

// The far-off start moment lets the first unforced synchronisation pass the hold-back.
TeamDataCore::TeamDataCore()
    // Year 0 of the proleptic Gregorian calendar (QDate counts it as year -1).
    : lastSyncAt(QDate(-1, 1, 1), QTime(0, 0), QTimeZone::utc())
{
    // Direct: the indicator is set before the exchange's result reaches its caller.
    connect(
        &ApiConnection::instance(), &ApiConnection::observed, this, [this](bool connected) { isConnected = connected; },
        Qt::DirectConnection);
    const QString stored = SettingsApp::getTeamCollection();
    if (stored.size() >= minStoredLength) {
        try {
            fromJson(stored);
        } catch (const std::exception&) {
            // Not the persistent form (the application never writes such text): start empty.
        }
    }
}

void TeamDataCore::addTeam(const Team& team)
{
    // A known hash changes nothing, not even the name, and neither saves nor emits changed().
    // mergeAnswer relies on this when it calls addTeam for every answered team.
    if (teams->contains(team.teamHash))
        return;
    const auto none = benchly::StatusCode::None;
    teams->insert(team.teamHash, std::make_shared<TeamComplex>(team, QList<User> {}, none, none));
    // Set before save(), because save() emits changed() and its listeners should find the new
    // count.
    teamCount = static_cast<int>(teams->size());
    save();
}

void TeamDataCore::removeTeam(const Team& team)
{
    teams->remove(team.teamHash);
    teamCount = static_cast<int>(teams->size());
    save();
}

void TeamDataCore::clear()
{
    teams->clear();
    // An empty collection still counts one row, as the member's initial value does.
    teamCount = 1;
    save();
}

void TeamDataCore::save()
{
    SettingsApp::setTeamCollection(toJson());
    emit changed();
}

QString TeamDataCore::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [hash, record] : *teams)
        json[hash.toStdString()] = record->toJson();
    return QString::fromStdString(json.dump());
}

void TeamDataCore::fromJson(const QString& text)
{
    const auto json = nlohmann::ordered_json::parse(text.toStdString());
    JsonField::requireObject(json);
    // Records gather in a separate map that replaces teams only at the end, so an exception
    // halfway leaves the collection untouched.
    auto decoded = std::make_shared<TeamMap>();
    for (const auto& [hash, value] : json.items()) {
        try {
            decoded->insert(QString::fromStdString(hash), std::make_shared<TeamComplex>(TeamComplex::fromJson(value)));
        } catch (const JsonFormatException& e) {
            throw e.nestedIn(hash);
        }
    }
    teams = std::move(decoded);
}

OrderedMap<Team> TeamDataCore::teamsWhere(bool (*keep)(const Team&, const QString& myHash)) const
{
    // The user's own hash is read once for the whole pass, and only when there is a filter to use
    // it.
    const QString myHash = keep ? SettingsApp::getMyHashId() : QString();
    OrderedMap<Team> out;
    for (const auto& [hash, record] : *teams) {
        if (!keep || keep(record->team, myHash))
            out.insert(hash, record->team);
    }
    return out;
}

OrderedMap<Team> TeamDataCore::teamCollection() const { return teamsWhere(nullptr); }

OrderedMap<Team> TeamDataCore::teamCollectionJoined() const
{
    return teamsWhere([](const Team& team, const QString& myHash) { return team.ownerHash != myHash; });
}

OrderedMap<Team> TeamDataCore::teamCollectionCreated() const
{
    return teamsWhere([](const Team& team, const QString& myHash) { return team.ownerHash == myHash; });
}

nlohmann::ordered_json TeamDataCore::getMyStatus2() const
{
    const QDateTime now = Clock::instance().now();
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const auto& [hash, record] : *teams) {
        // Whole seconds, truncated toward zero, counting the stored microseconds too.
        const qint64 micros = record->myStatusChangedAt.msecsTo(now) * 1000 - record->myStatusChangedAtMicros;
        // With 2000 ms since the change and 1 stored microsecond, micros is 1999999 and "ago"
        // becomes 1, not 2.
        map[hash.toStdString()] = { { "status", benchly::toInt(record->myStatus) }, { "ago", micros / 1'000'000 } };
    }
    return map;
}

void TeamDataCore::setMyStatusToTeam(const QString& teamHash, benchly::StatusCode status)
{
    // A team without a record is skipped. The change stays in the shared record: nothing is saved
    // and changed() is not emitted here.
    if (auto record = teams->value(teamHash)) {
        record->myStatus = status;
        record->setMyStatusChangedAt(Clock::instance().now());
    }
}

QCoro::Task<void> TeamDataCore::sync(bool force, bool reportOwnStatus)
{
    co_await syncReportingFailure(force, reportOwnStatus);
}

QCoro::Task<std::optional<QString>> TeamDataCore::syncReportingFailure(bool force, bool reportOwnStatus)
{
    const QDateTime now = Clock::instance().now();
    const qint64 sinceLast = lastSyncAt.msecsTo(now);
    // A clock set back since the last attempt does not hold synchronisation back.
    if (!force && sinceLast >= 0 && sinceLast < syncHoldBackMs)
        co_return std::nullopt;
    // Noted before the exchange, so failed attempts count too and an unforced call made while this
    // one waits is held back. After 9999 ms a call is still refused; after 10000 ms it goes
    // through.
    lastSyncAt = now;

    nlohmann::ordered_json answer;
    try {
        answer = co_await Api::sync(getMyStatus2());
    } catch (const AppException& e) {
        // Server errors, refused answers, timeouts and connection failures: keep the
        // collection as it is; the connection indicator says what Api::sync saw.
        co_return e.message();
    }
    // Stands outside the try block, so an answer of the wrong shape is thrown to the caller and
    // not returned as a failure text.
    mergeAnswer(answer, reportOwnStatus);
    co_return std::nullopt;
}

void TeamDataCore::mergeAnswer(const nlohmann::ordered_json& answer, bool reportOwnStatus)
{
    // Read the whole answer first, so that one of the wrong shape changes nothing.
    struct AnsweredTeam {
        Team team;
        QList<User> members;
    };
    if (!answer.is_array())
        throw JsonFormatException("", "the synchronisation answer must be an array");
    std::vector<AnsweredTeam> answered;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const auto& element = answer[i];
        try {
            JsonField::requireObject(element);
            const auto& teamJson = JsonField::require(element, "team");
            JsonField::requireObject(teamJson, "team");
            AnsweredTeam entry { Team::fromJson(teamJson), {} };
            const auto& list = JsonField::requireArray(element, "list");
            for (std::size_t j = 0; j < list.size(); ++j) {
                try {
                    entry.members.append(User::fromJson(list[j]));
                } catch (const JsonFormatException& e) {
                    // The position is added from the inside out: an error in the third member of
                    // the first team passes through "list[2]" here and "[0]" below.
                    throw e.nestedIn("list[" + std::to_string(j) + "]");
                }
            }
            answered.push_back(std::move(entry));
        } catch (const JsonFormatException& e) {
            throw e.nestedIn("[" + std::to_string(i) + "]");
        }
    }

    const QString myHash = SettingsApp::getMyHashId();
    auto fresh = std::make_shared<TeamMap>();
    int longest = 0;
    for (const AnsweredTeam& entry : answered) {
        // A new team goes into the old map, is saved and emits changed() at once, so listeners can
        // run before the merge is complete.
        addTeam(entry.team); // new teams only; known ones keep their local name and owner
        std::shared_ptr<TeamComplex> record = teams->value(entry.team.teamHash);
        // The list is replaced, not extended, so members missing from the answer disappear. If the
        // answer lacks the user himself, place 0 keeps the empty entry.
        record->userCollection = QList<User> { User {} }; // place 0: the user's own entry
        fresh->insert(entry.team.teamHash, record);
        for (const User& user : entry.members) {
            if (user.hash == myHash) {
                // Filled before the signal, so a listener already finds the server's entry in
                // place 0. The record's myStatus is only compared, not overwritten.
                record->userCollection[0] = user;
                if (user.status != record->myStatus && reportOwnStatus)
                    emit ownStatusReported(TimerChangedArgs { user.status, entry.team.teamHash });
            } else {
                record->userCollection.append(user);
            }
        }
        // Place 0 always counts: a team with three other members makes four tiles, even if the
        // user's own entry was not in the answer.
        longest = std::max(longest, static_cast<int>(record->userCollection.size()));
    }

    // Swapped in after the loop, because addTeam and the record lookups work on the old map until
    // then.
    teams = std::move(fresh);
    teamCount = static_cast<int>(answered.size());
    maxUserCount = longest;
    emit changed();
}
