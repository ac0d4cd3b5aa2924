#pragma once

#include "protocol/StatusCode.h"

#include <QString>
#include <nlohmann/json.hpp>

// A person in a team: profile and the status in the team the record belongs to.
class User {
public:
    QString name;
    QString imageUrl;
    QString hash;
    benchly::StatusCode status = benchly::StatusCode::None;

    // "hash" is required and a text; "name" and "imageUrl" absent or null give "";
    // "status" absent or null gives None (0), otherwise it must be an integer (kept as it is,
    // known or not).
    // Throws JsonFormatException naming the offending key.
    static User fromJson(const nlohmann::ordered_json& json);
    // {"name", "imageUrl", "hash", "status"} in that order.
    nlohmann::ordered_json toJson() const;

    // Status 1 (working), 11 (very busy) or 10 (working overtime).
    bool isOnline() const;

    bool operator==(const User&) const = default;
};
