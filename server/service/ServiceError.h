#pragma once

#include <stdexcept>
#include <string>

namespace bserver {

// A request the team rules refuse; the message is fit for the caller.
class ServiceError : public std::runtime_error {
public:
    enum class Kind {
        // A value the rules do not take (a status a client cannot set).
        BadInput,
        // The caller may not do this: an unknown user, not the owner, not a member, blocked.
        Forbidden,
        // The user, team or membership named does not exist.
        NotFound,
        // The request contradicts what is stored: the team limit, the owner leaving or
        // removing themselves.
        Conflict,
    };

    ServiceError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace bserver
