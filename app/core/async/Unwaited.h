#pragma once

#include "Exceptions/AppException.h"
#include "Exceptions/ConnectionException.h"
#include "Exceptions/TimeoutException.h"
#include "diagnostics/ErrorZone.h"

#include <QCoroTask>

#include <utility>

// Which failures of a server call that nobody waits for end quietly.
enum class UnwaitedDrops {
    // An unreachable or slow server: an everyday event that the connection icon already shows
    // and the next sync mends.
    Unreachable,
    // Also a refusal by the server: for calls that only record something the local state
    // already holds.
    AnyServerFailure,
};

// Starts a server call that nobody waits for (a status, a removal, a record). The failures
// `drops` names end here; any other failure goes to the crash reporter.
template <typename T> void startUnwaited(QCoro::Task<T>&& call, UnwaitedDrops drops = UnwaitedDrops::Unreachable)
{
    ErrorZone::startDetached([](QCoro::Task<T> task, UnwaitedDrops drops) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const ConnectionException&) {
        } catch (const TimeoutException&) {
        } catch (const AppException&) {
            if (drops != UnwaitedDrops::AnyServerFailure)
                throw;
        }
    }(std::move(call), drops));
}
