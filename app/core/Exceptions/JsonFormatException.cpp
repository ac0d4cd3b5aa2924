/*
 * Builds the message from key path and problem, and lengthens that path as the failure passes
 * outward through enclosing records.
 */
#include "core/Exceptions/JsonFormatException.h"

namespace {
std::string describe(const std::string& key, const std::string& problem)
{
    if (key.empty())
        return "JSON value " + problem;
    return "JSON key \"" + key + "\" " + problem;
}
} // namespace

// The base class is initialised before the members, so describe() reads key before it is moved
// from.
JsonFormatException::JsonFormatException(std::string key, const std::string& problem)
    : std::runtime_error(describe(key, problem))
    , m_key(std::move(key))
    , m_problem(problem)
{ }

JsonFormatException JsonFormatException::nestedIn(const std::string& prefix) const
{
    if (m_key.empty())
        return JsonFormatException(prefix, m_problem);
    // An index joins without a dot: "userCollection" and "[2].hash" give "userCollection[2].hash",
    // but "team" and "teamHash" give "team.teamHash".
    const bool isIndex = m_key.front() == '[';
    return JsonFormatException(prefix + (isIndex ? "" : ".") + m_key, m_problem);
}
