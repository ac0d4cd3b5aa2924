#pragma once

#include <stdexcept>
#include <string>

namespace bserver {

// A refusal with its HTTP status; the message becomes the answer's {"error": ...}.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message)
        : std::runtime_error(message)
        , m_status(status)
    { }
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace bserver
