#pragma once

#include "core/Exceptions/AppException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/diagnostics/ErrorZone.h"

#include <QCoroTask>

#include <exception>
#include <utility>

// Which failures of work nobody waits for end quietly instead of reaching the crash reporter.
enum class UnwaitedDrops {
    // None: every failure is reported.
    Nothing,
    // An unreachable or slow server: an everyday event that the connection icon already shows
    // and the next sync mends.
    Unreachable,
    // Also a refusal by the server: for calls that only record something the local state
    // already holds.
    AnyServerFailure,
};

// Whether `error` is one of the failures `drops` names.
inline bool isDropped(const std::exception_ptr& error, UnwaitedDrops drops)
{
    if (!error || drops == UnwaitedDrops::Nothing)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ConnectionException&) {
        return true;
    } catch (const TimeoutException&) {
        return true;
    } catch (const AppException&) {
        return drops == UnwaitedDrops::AnyServerFailure;
    } catch (...) {
        return false;
    }
}

namespace unwaited_detail {
template <typename T> QCoro::Task<> runToEnd(QCoro::Task<T> work, UnwaitedDrops drops)
{
    try {
        co_await std::move(work);
    } catch (...) {
        if (!isDropped(std::current_exception(), drops))
            throw;
    }
}
} // namespace unwaited_detail

// The one way to start work that nobody waits for: a coroutine started from a click, a status
// sent, a removal, a record. The work starts at once and runs to its end; a failure goes, with
// its stack trace and scrubbed of secrets, to the crash reporter (ErrorZone), except the
// failures `drops` names, which end here.
//
//   startUnwaited(_fetchTeams());
//   startUnwaited(Api::updateTeam(team), UnwaitedDrops::AnyServerFailure);
template <typename T> void startUnwaited(QCoro::Task<T>&& work, UnwaitedDrops drops = UnwaitedDrops::Nothing)
{
    ErrorZone::guard("coroutine", [&] { return unwaited_detail::runToEnd(std::move(work), drops); });
}
