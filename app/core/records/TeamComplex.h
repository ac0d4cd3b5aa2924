#pragma once

#include "core/records/Team.h"
#include "core/records/User.h"

#include <QDateTime>
#include <QList>
#include <nlohmann/json.hpp>

// A team with its members as last received from the server and the user's own status in it.
class TeamComplex {
public:
    Team team;
    QList<User> userCollection;
    benchly::StatusCode myStatus = benchly::StatusCode::None;
    benchly::StatusCode serverStatus = benchly::StatusCode::None;
    // When myStatus was last set on this machine (local time, millisecond precision) ...
    QDateTime myStatusChangedAt;
    // ... and the microseconds beyond that millisecond (0..999), kept so that the JSON
    // text round-trips to the microsecond. setMyStatusChangedAt keeps the two in step.
    int myStatusChangedAtMicros = 0;

    TeamComplex()
        : myStatusChangedAt(now())
    { }
    // An invalid myStatusChangedAt means "now".
    TeamComplex(Team team, QList<User> userCollection, benchly::StatusCode myStatus, benchly::StatusCode serverStatus,
                QDateTime myStatusChangedAt = {}, int myStatusChangedAtMicros = 0);

    // Sets the moment plus micros microseconds (any int; whole milliseconds move into the date-time).
    void setMyStatusChangedAt(const QDateTime& moment, int micros = 0);

    // "team" (object) and "userCollection" (array of users) are required, so are the integers
    // "myStatus" and "serverStatus"; "myStatusChangedAt" is an ISO 8601 text, the moment of
    // reading when absent. Throws JsonFormatException naming the offending key (with its path,
    // e.g. "team.teamHash" or "userCollection[1].hash").
    static TeamComplex fromJson(const nlohmann::ordered_json& json);
    // {"team", "userCollection", "myStatus", "serverStatus", "myStatusChangedAt"} in that order.
    nlohmann::ordered_json toJson() const;

    bool operator==(const TeamComplex&) const = default;

private:
    static QDateTime now();
};
