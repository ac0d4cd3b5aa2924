/*
 * Converts a team to and from JSON, chooses the text shown for it, and decides ownership by
 * comparing ownerHash with the id from SettingsApp.
 */
#include "core/records/Team.h"

#include "core/json/JsonField.h"
#include "core/records/SettingsApp.h"

Team Team::fromJson(const nlohmann::ordered_json& json)
{
    JsonField::requireObject(json);
    Team team;
    team.name = JsonField::requireText(json, "name");
    team.teamHash = JsonField::requireText(json, "teamHash");
    team.ownerHash = JsonField::requireText(json, "ownerHash");
    return team;
}

nlohmann::ordered_json Team::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name.toStdString();
    json["teamHash"] = teamHash.toStdString();
    json["ownerHash"] = ownerHash.toStdString();
    return json;
}

QString Team::getDisplayName() const
{
    if (!name.isEmpty())
        return name;
    // A hash shorter than ten characters is used whole: "abc" gives "abc...".
    return teamHash.left(10) + QStringLiteral("...");
}

bool Team::isCurrentUserOwner() const
{
    // Tested first because getMyHashId needs opened settings and may generate and store an id.
    if (ownerHash.size() < SettingsApp::minHashIdLength)
        return false;
    return ownerHash == SettingsApp::getMyHashId();
}
