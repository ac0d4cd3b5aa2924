#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// A team: its display name and the identifiers of the team and of its owner.
class Team {
public:
    QString name;
    QString teamHash;
    QString ownerHash;

    // Reads "name", "teamHash" and "ownerHash", each required and a text.
    // Throws JsonFormatException naming the offending key.
    static Team fromJson(const nlohmann::ordered_json& json);
    // {"name", "teamHash", "ownerHash"} in that order.
    nlohmann::ordered_json toJson() const;

    // The name, or the first 10 characters of the team hash followed by "..." when the name is empty.
    QString getDisplayName() const;
    // Whether the owner hash is a real identity (30 characters or more) and is this user's own.
    bool isCurrentUserOwner() const;

    bool operator==(const Team&) const = default;
};
