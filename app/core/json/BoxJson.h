#pragma once

#include <boxstore/Value.h>

#include <nlohmann/json.hpp>

// Converts between JSON documents and box values: objects become maps with string keys (in
// the same order), arrays lists, and texts, numbers, booleans and null their own kinds.
class BoxJson {
public:
    BoxJson() = delete;

    static boxstore::Value toValue(const nlohmann::ordered_json& json);
    // Throws std::runtime_error for a value that has no JSON form (bytes, a date-time, a map
    // with a key that is not a text).
    static nlohmann::ordered_json toJson(const boxstore::Value& value);
};
