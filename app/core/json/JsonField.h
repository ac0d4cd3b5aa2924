#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Typed reads of one key of a JSON object. Every failure raises JsonFormatException
// naming the key (never its value).
class JsonField {
public:
    using Json = nlohmann::ordered_json;

    // Throws unless value is an object (key names the value in the message, may be empty).
    static void requireObject(const Json& value, const std::string& key = {});

    // The member key of object; throws when absent.
    static const Json& require(const Json& object, const std::string& key);

    // Text member, required: present and a string.
    static QString requireText(const Json& object, const std::string& key);
    // Text member that may be absent or null (giving fallback); otherwise must be a string.
    static QString optionalText(const Json& object, const std::string& key, const QString& fallback = {});

    // Integer member, required: present and an integer that fits an int.
    static int requireInt(const Json& object, const std::string& key);
    // Integer member that may be absent or null (giving fallback); otherwise must be an integer.
    static int optionalInt(const Json& object, const std::string& key, int fallback = 0);

    // Array member, required.
    static const Json& requireArray(const Json& object, const std::string& key);

private:
    static int toInt(const Json& value, const std::string& key);
};
