#pragma once

#include "Exceptions/AppException.h"
#include "diagnostics/ErrorZone.h"

#include <QCoroTask>

// Starts a server request that only records something, without waiting for it. When the
// server cannot be reached or refuses, the failure is dropped: the local state already holds
// the change. Any other failure goes to the error zone.
class QuietRequest {
public:
    template<typename T>
    static void start(QCoro::Task<T>&& request)
    {
        ErrorZone::startDetached(dropFailure(std::move(request)));
    }

private:
    template<typename T>
    static QCoro::Task<void> dropFailure(QCoro::Task<T> request)
    {
        try {
            co_await std::move(request);
        } catch (const AppException&) {
            // Refused by the server, no connection, no answer in time.
        }
    }
};
