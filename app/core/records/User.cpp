/*
 * Maps a user to and from JSON, with only the hash required, and derives the online state from the
 * numeric status.
 */
#include "core/records/User.h"

#include "core/json/JsonField.h"
#include "protocol/StatusCode.h"

User User::fromJson(const nlohmann::ordered_json& json)
{
    JsonField::requireObject(json);
    User user;
    user.name = JsonField::optionalText(json, "name");
    user.imageUrl = JsonField::optionalText(json, "imageUrl");
    user.hash = JsonField::requireText(json, "hash");
    // The integer is cast without a check, so a status unknown to this program is written back
    // unchanged by toJson.
    user.status = static_cast<benchly::StatusCode>(JsonField::optionalInt(json, "status", 0));
    return user;
}

nlohmann::ordered_json User::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name.toStdString();
    json["imageUrl"] = imageUrl.toStdString();
    json["hash"] = hash.toStdString();
    json["status"] = benchly::toInt(status);
    return json;
}

bool User::isOnline() const { return benchly::isOnlineStatus(benchly::toInt(status)); }
