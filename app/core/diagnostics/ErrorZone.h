#pragma once

#include "platform/IEventGuard.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// The guarded error zone: every error that nobody catches — in an event handler, a timer
// callback or a coroutine started without waiting (startUnwaited, core/async/Unwaited.h) —
// ends up here and goes, with its stack trace and scrubbed of secrets, to the crash reporter.
// The application keeps running.
//
//   ErrorZone::startTimer(this, 60'000, [this] { ... }); // periodic, guarded
//   ErrorZone::singleShot(0, this, [this] { ... });      // once, guarded
class ErrorZone {
public:
    // Opens the zone: takes over the application object's event guard (when the host offers
    // one) and scrubs secrets from every Qt log line. Idempotent.
    static void open(IEventGuard* eventGuard);
    // Closes the zone again (the host's guard falls back to its own handling).
    static void close();

    // Hands one error to the crash reporter. `where` names the place that caught it.
    // Never throws.
    static void capture(std::exception_ptr error, const char* where) noexcept;

    // Runs f(); an exception escaping it is captured instead of propagating. When f returns
    // a coroutine task, nobody waits for the task; an exception escaping it is captured too.
    template <typename F> static void guard(const char* where, F&& f) noexcept;

    // A periodic timer owned by `context`, calling f inside the zone. The timer is started.
    template <typename F> static QTimer* startTimer(QObject* context, int intervalMs, F f);
    // Calls f once after `delayMs`, inside the zone, unless `context` is gone by then.
    template <typename F> static void singleShot(int delayMs, QObject* context, F f);

    // Secrets that must never appear in a report or a log line. Only the application's thread
    // asks the source: when it is set, and at every report and log line of that thread, so a
    // changed secret is scrubbed too. Lines of other threads use the secrets learned so far.
    // A secret once learned stays scrubbed until the source is set again; texts shorter than
    // 8 characters are ignored.
    using SecretSource = std::function<QStringList()>;
    static void setSecretSource(SecretSource source);
    // Replaces every known secret in `text` with "[redacted]", also where some or all of its
    // characters are percent-encoded. Safe to call from any thread.
    static QString scrub(QString text);

private:
    template <typename T> static void detach(QCoro::Task<T>&& task);
    static QCoro::Task<> runDetached(QCoro::Task<> task);
    template <typename T> static QCoro::Task<> dropResult(QCoro::Task<T> task) { co_await std::move(task); }
};

template <typename F> void ErrorZone::guard(const char* where, F&& f) noexcept
{
    try {
        if constexpr (QCoro::detail::isTask_v<std::invoke_result_t<F&>>)
            detach(f());
        else
            f();
    } catch (...) {
        capture(std::current_exception(), where);
    }
}

template <typename T> void ErrorZone::detach(QCoro::Task<T>&& task)
{
    if constexpr (std::is_void_v<T>)
        runDetached(std::move(task));
    else
        runDetached(dropResult(std::move(task)));
}

template <typename F> QTimer* ErrorZone::startTimer(QObject* context, int intervalMs, F f)
{
    auto* timer = new QTimer(context);
    timer->setInterval(intervalMs);
    // The callable lives in the connection as long as the timer, so a coroutine lambda's
    // captures stay valid while its coroutines run.
    QObject::connect(timer, &QTimer::timeout, context, [f = std::move(f)]() mutable { guard("timer", f); });
    timer->start();
    return timer;
}

template <typename F> void ErrorZone::singleShot(int delayMs, QObject* context, F f)
{
    QTimer::singleShot(delayMs, context, [f = std::move(f)]() mutable { guard("timer", f); });
}
