/*
 * Translates recursively between JSON and box values, one switch for each direction. Containers
 * are rebuilt element by element, so nesting in the input becomes recursion depth here. A kind
 * without a counterpart throws, and an exception from a nested element abandons the whole
 * conversion, so callers never get a partial result.
 */
#include "core/json/BoxJson.h"

#include <stdexcept>
#include <string>

using boxstore::Kind;
using boxstore::Value;

Value BoxJson::toValue(const nlohmann::ordered_json& json)
{
    switch (json.type()) {
    case nlohmann::ordered_json::value_t::null: return Value();
    case nlohmann::ordered_json::value_t::boolean: return Value(json.get<bool>());
    case nlohmann::ordered_json::value_t::number_integer: return Value(json.get<std::int64_t>());
    // The JSON parser gives non-negative integers this type, so a parsed 5 comes here and -5 takes
    // the case above; both become a 64-bit signed integer.
    case nlohmann::ordered_json::value_t::number_unsigned:
        return Value(static_cast<std::int64_t>(json.get<std::uint64_t>()));
    case nlohmann::ordered_json::value_t::number_float: return Value(json.get<double>());
    case nlohmann::ordered_json::value_t::string: return Value(json.get<std::string>());
    case nlohmann::ordered_json::value_t::array: {
        boxstore::List list;
        list.reserve(json.size());
        for (const auto& element : json)
            list.push_back(toValue(element));
        return Value(std::move(list));
    }
    case nlohmann::ordered_json::value_t::object: {
        boxstore::Map map;
        map.reserve(json.size());
        // Appending keeps the document's key order, which ordered_json preserves.
        for (const auto& [key, element] : json.items())
            map.push_back(boxstore::MapEntry { Value(std::string(key)), toValue(element) });
        return Value(std::move(map));
    }
    // Reached by binary and discarded values, which are JSON types of the library but not of the
    // text format.
    default:
        throw std::runtime_error("JSON value of type " + std::string(json.type_name()) + " cannot be stored in a box");
    }
}

nlohmann::ordered_json BoxJson::toJson(const Value& value)
{
    switch (value.kind()) {
    case Kind::Null: return nullptr;
    case Kind::Int: return value.toInt();
    case Kind::Real: return value.toReal();
    case Kind::Bool: return value.toBool();
    case Kind::String: return value.toString();
    case Kind::IntList: return value.toIntList();
    case Kind::RealList: return value.toRealList();
    case Kind::BoolList: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (bool element : value.toBoolList())
            array.push_back(element);
        return array;
    }
    case Kind::StringList: return value.toStringList();
    case Kind::List: {
        // Starts as an explicit array because a default-constructed value is null: an empty list
        // must give [].
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Value& element : value.toList())
            array.push_back(toJson(element));
        return array;
    }
    case Kind::Map: {
        // Explicit for the same reason: an empty map gives {}, not null.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const boxstore::MapEntry& entry : value.toMap()) {
            if (!entry.key.isString())
                throw std::runtime_error("box map key of kind " + std::string(boxstore::kindName(entry.key.kind()))
                                         + " has no JSON form");
            // Assigning by key means a repeated key keeps its first position and takes the last
            // value.
            object[entry.key.toString()] = toJson(entry.value);
        }
        return object;
    }
    default:
        throw std::runtime_error("box value of kind " + std::string(boxstore::kindName(value.kind()))
                                 + " has no JSON form");
    }
}
