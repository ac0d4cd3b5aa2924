#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// A person in a team: profile and the status in the team the record belongs to.
class User {
public:
    QString name;
    QString imageUrl;
    QString hash;
    int status = 0;

    // "hash" is required and a text; "name" and "imageUrl" absent or null give "";
    // "status" absent or null gives 0, otherwise it must be an integer.
    // Throws JsonFormatException naming the offending key.
    static User fromJson(const nlohmann::ordered_json& json);
    // {"name", "imageUrl", "hash", "status"} in that order.
    nlohmann::ordered_json toJson() const;

    // Status 1 (working), 11 (very busy) or 10 (working overtime).
    bool isOnline() const;

    bool operator==(const User&) const = default;
};
