#pragma once

#include <stdexcept>
#include <string>

namespace bserver {

// A value or request the storage refuses, as opposed to a failure of the storage itself (a
// lost database, a broken file), which is any other exception. The message is fit for the
// caller.
class StorageError : public std::runtime_error {
public:
    enum class Kind {
        // A value the back end cannot hold (PostgreSQL texts cannot contain U+0000).
        BadInput,
    };

    StorageError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace bserver
