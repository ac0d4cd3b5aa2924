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
        // The database did not do the work in time (a lock held elsewhere, a database or
        // network that stalls): the work was cancelled and changed nothing; a later try may
        // go through.
        Unavailable,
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
