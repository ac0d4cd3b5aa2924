#pragma once

#include "core/Exceptions/AppException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/diagnostics/ErrorZone.h"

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

// Runs a server call to its end; the failures `drops` names end here, any other propagates. For
// callers that wait only for the call's end (a queue of calls nobody waits for).
template <typename T> QCoro::Task<> endingQuietly(QCoro::Task<T> call, UnwaitedDrops drops = UnwaitedDrops::Unreachable)
{
    try {
        co_await std::move(call);
    } catch (const ConnectionException&) {
    } catch (const TimeoutException&) {
    } catch (const AppException&) {
        if (drops != UnwaitedDrops::AnyServerFailure)
            throw;
    }
}

// Starts a server call that nobody waits for (a status, a removal, a record). The failures
// `drops` names end here; any other failure goes to the crash reporter.
template <typename T> void startUnwaited(QCoro::Task<T>&& call, UnwaitedDrops drops = UnwaitedDrops::Unreachable)
{
    ErrorZone::startDetached(endingQuietly(std::move(call), drops));
}
