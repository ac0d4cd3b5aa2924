#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs f on a thread of the global pool; the future carries f's result or its exception.
// f must touch nothing that only the UI thread may use. Await the future as a named value
// (`auto future = onWorker(...); co_await future;`): GCC 12 destroys some temporaries of a
// co_await expression twice.
template <typename F> QFuture<std::invoke_result_t<F&>> onWorker(F f)
{
    using Result = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, f = std::move(f)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                f();
            else
                promise->addResult(f());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}
