/*
 * Builds a team record from JSON, or from given parts, and writes it back. Reading delegates to
 * Team and User and extends the key path of their errors on the way up. The moment of the status
 * change is split into a date-time and leftover microseconds, and both construction and reading
 * set the pair through setMyStatusChangedAt.
 */
#include "core/records/TeamComplex.h"

#include "core/Exceptions/JsonFormatException.h"
#include "core/time/Clock.h"
#include "core/time/IsoDateTime.h"
#include "core/json/JsonField.h"

#include <utility>

TeamComplex::TeamComplex(Team team, QList<User> userCollection, benchly::StatusCode myStatus,
                         benchly::StatusCode serverStatus, QDateTime myStatusChangedAt, int myStatusChangedAtMicros)
    : team(std::move(team))
    , userCollection(std::move(userCollection))
    , myStatus(myStatus)
    , serverStatus(serverStatus)
{
    // With an invalid moment the given microseconds are dropped too.
    if (myStatusChangedAt.isValid())
        setMyStatusChangedAt(myStatusChangedAt, myStatusChangedAtMicros);
    else
        setMyStatusChangedAt(now());
}

void TeamComplex::setMyStatusChangedAt(const QDateTime& moment, int micros)
{
    // Whole milliseconds move into the date-time, so the remainder always fits three digits.
    const int wholeMs = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    // Division truncates toward zero, so negative remainders need one millisecond less: -1 gives
    // wholeMs -1 and 999 left over, 2500 gives 2 and 500.
    myStatusChangedAt = moment.addMSecs(wholeMs);
    myStatusChangedAtMicros = micros - wholeMs * 1000;
}

QDateTime TeamComplex::now() { return Clock::instance().now(); }

TeamComplex TeamComplex::fromJson(const nlohmann::ordered_json& json)
{
    JsonField::requireObject(json);
    TeamComplex result;

    const auto& teamJson = JsonField::require(json, "team");
    try {
        result.team = Team::fromJson(teamJson);
    } catch (const JsonFormatException& e) {
        // Adds the outer key, so an error at "teamHash" is reported as "team.teamHash".
        throw e.nestedIn("team");
    }

    const auto& users = JsonField::requireArray(json, "userCollection");
    result.userCollection.reserve(static_cast<qsizetype>(users.size()));
    for (std::size_t i = 0; i < users.size(); ++i) {
        try {
            result.userCollection.append(User::fromJson(users[i]));
        } catch (const JsonFormatException& e) {
            throw e.nestedIn("userCollection[" + std::to_string(i) + "]");
        }
    }

    // The cast keeps numbers that no enumerator names, so they survive a round trip.
    result.myStatus = static_cast<benchly::StatusCode>(JsonField::requireInt(json, "myStatus"));
    result.serverStatus = static_cast<benchly::StatusCode>(JsonField::requireInt(json, "serverStatus"));

    const auto changedAt = json.find("myStatusChangedAt");
    // When the key is absent, the moment set by the default constructor stays. A null is present
    // but not a text, so it throws.
    if (changedAt != json.end()) {
        if (!changedAt->is_string())
            throw JsonFormatException("myStatusChangedAt", "must be a text");
        const auto moment = IsoDateTime::parse(QString::fromStdString(changedAt->get<std::string>()));
        if (!moment)
            throw JsonFormatException("myStatusChangedAt", "is not an ISO 8601 date-time");
        result.setMyStatusChangedAt(moment->dateTime, moment->micros);
    }
    return result;
}

nlohmann::ordered_json TeamComplex::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["team"] = team.toJson();
    nlohmann::ordered_json users = nlohmann::ordered_json::array();
    for (const User& user : userCollection)
        users.push_back(user.toJson());
    json["userCollection"] = std::move(users);
    json["myStatus"] = benchly::toInt(myStatus);
    json["serverStatus"] = benchly::toInt(serverStatus);
    json["myStatusChangedAt"] = IsoDateTime::format(myStatusChangedAt, myStatusChangedAtMicros).toStdString();
    return json;
}
