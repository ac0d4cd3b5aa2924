#pragma once

#include <stdexcept>
#include <string>

// A JSON record that lacks a required key or holds a value of the wrong type.
// The message names the key (with its path inside nested records), never the value:
// values may be user hash ids, which are credentials.
class JsonFormatException : public std::runtime_error {
public:
    JsonFormatException(std::string key, const std::string& problem);

    // Path of the offending key, e.g. "team.teamHash" or "userCollection[2].hash";
    // empty when the value itself is not an object.
    const std::string& key() const noexcept { return m_key; }
    const std::string& problem() const noexcept { return m_problem; }

    // The same failure seen from an enclosing record: prefix is prepended to the key path.
    JsonFormatException nestedIn(const std::string& prefix) const;

private:
    std::string m_key;
    std::string m_problem;
};
