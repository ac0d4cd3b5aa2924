#pragma once

#include "Exceptions/ConnectionException.h"
#include "Exceptions/TimeoutException.h"
#include "diagnostics/ErrorZone.h"

#include <QCoroTask>

#include <utility>

// Starts a server call that nobody waits for (a status, a removal). An unreachable or slow
// server is an everyday event that the connection icon already shows and the next sync mends,
// so those two failures end here; any other failure goes to the crash reporter.
template<typename T>
void startUnwaited(QCoro::Task<T>&& call)
{
    ErrorZone::startDetached([](QCoro::Task<T> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const ConnectionException&) {
        } catch (const TimeoutException&) {
        }
    }(std::move(call)));
}
