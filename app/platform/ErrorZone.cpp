/*
 * Collects errors that nobody else caught, from the event guard, from detached coroutines and from
 * direct calls, and turns them into crash reports. capture() describes the exception, scrubs the
 * texts and hands them to the crash reporter, or to stderr if there is none. Between open() and
 * close() Qt's log messages pass through the same scrub(). The secrets to remove come from the
 * source given to setSecretSource(); until one is set, scrub() returns its text unchanged.
 */
#include "platform/ErrorZone.h"

#include "BenchlyVersion.h"
#include "platform/ICrashReporter.h"
#include "platform/Platform.h"
#include "platform/StackTrace.h"

#include <QDateTime>
#include <QUrl>

#include <cstring>
#include <cxxabi.h>
#include <iostream>

namespace {

ErrorZone::SecretSource g_secretSource;
IEventGuard* g_eventGuard = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;
bool g_messageHandlerInstalled = false;
// Counted per thread, so an error reported on one thread does not silence another thread's report.
thread_local int t_capturing = 0;

constexpr qsizetype kMinSecretLength = 8;

void onEventError(std::exception_ptr error)
{
    ErrorZone::capture(std::move(error), "event");
}

void scrubbingMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString clean = ErrorZone::scrub(message);
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, clean);
    else
        std::cerr << clean.toLocal8Bit().constData() << std::endl;
}

// libstdc++ keeps the thrown object's address as the only member of exception_ptr.
const void* exceptionObject(const std::exception_ptr& error)
{
    // Stops the build on a library where exception_ptr is not a single pointer, since the copy
    // below would then read the wrong thing.
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    const void* object = nullptr;
    std::memcpy(&object, &error, sizeof object);
    return object;
}

CrashReport describe(const std::exception_ptr& error, const char* where)
{
    CrashReport report;
    report.where = QString::fromLatin1(where);
    report.release = QStringLiteral(BENCHLY_VERSION);
    report.time = QDateTime::currentDateTimeUtc();
    try {
        // Rethrowing is the way to get at the type and message behind an exception_ptr.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report.type = StackTrace::demangle(typeid(e).name());
        report.message = QString::fromUtf8(e.what());
    } catch (...) {
        // For a thrown value not derived from std::exception, such as an int, only the type name
        // can be found; the message stays empty.
        const std::type_info* type = abi::__cxa_current_exception_type();
        report.type = type ? StackTrace::demangle(type->name()) : QStringLiteral("unknown");
    }
    report.stackTrace = StackTrace::forException(exceptionObject(error));
    // With no trace recorded for the exception, the present stack is used and labelled as such,
    // because it shows the catch and not the throw.
    if (report.stackTrace.isEmpty())
        report.stackTrace = QStringLiteral("(stack where the error was caught)\n") + StackTrace::current(2);
    return report;
}

} // namespace

void ErrorZone::open(IEventGuard* eventGuard)
{
    if (eventGuard && eventGuard != g_eventGuard) {
        eventGuard->setUncaughtHandler(&onEventError);
        g_eventGuard = eventGuard;
    }
    // Without this check a second open() would store our own handler as the previous one, and each
    // message would then call itself without end.
    if (!g_messageHandlerInstalled) {
        g_previousMessageHandler = qInstallMessageHandler(&scrubbingMessageHandler);
        g_messageHandlerInstalled = true;
    }
}

void ErrorZone::close()
{
    if (g_eventGuard) {
        g_eventGuard->setUncaughtHandler(nullptr);
        g_eventGuard = nullptr;
    }
    if (g_messageHandlerInstalled) {
        // A null previous handler makes Qt go back to its default one.
        qInstallMessageHandler(g_previousMessageHandler);
        g_previousMessageHandler = nullptr;
        g_messageHandlerInstalled = false;
    }
}

// Does nothing for a null error. Since it is noexcept, whatever fails inside must be caught here,
// or the program would terminate.
void ErrorZone::capture(std::exception_ptr error, const char* where) noexcept
{
    if (!error)
        return;
    if (t_capturing > 0) { // an error while reporting an error: report nothing more
        std::cerr << "benchly: error while reporting an error\n";
        return;
    }
    ++t_capturing;
    try {
        CrashReport report = describe(error, where);
        report.type = scrub(report.type);
        report.message = scrub(report.message);
        report.stackTrace = scrub(report.stackTrace);
        if (ICrashReporter* reporter = Platform::crashReporterOrNull())
            reporter->captureException(report);
        else
            std::cerr << "benchly: uncaught " << report.type.toStdString() << " in " << where << ": "
                      << report.message.toStdString() << "\n";
    } catch (...) {
        std::cerr << "benchly: error while reporting an error\n";
    }
    --t_capturing;
}

void ErrorZone::setSecretSource(SecretSource source)
{
    g_secretSource = std::move(source);
}

QString ErrorZone::scrub(QString text)
{
    if (!g_secretSource || text.isEmpty())
        return text;
    // Asking the source may itself log (the settings store); such a nested line is scrubbed
    // with the secrets known from the last time.
    static thread_local bool asking = false;
    static QStringList lastSecrets;
    if (!asking) {
        asking = true;
        try {
            // Fetched anew for each text, so a secret that changed while running is covered from
            // the next call on.
            lastSecrets = g_secretSource();
        } catch (...) {
            asking = false;
            // Without the list it is unknown what must be removed, so the whole text is replaced.
            return QStringLiteral("[text withheld: secrets unavailable]");
        }
        asking = false;
    }
    const QStringList secrets = lastSecrets;
    static const QString redacted = QStringLiteral("[redacted]");
    for (const QString& secret : std::as_const(secrets)) {
        if (secret.size() < kMinSecretLength)
            continue;
        text.replace(secret, redacted);
        // Secrets also turn up inside URLs: "abc/12345" appears there as "abc%2F12345". Hex digits
        // may be written in either case, so "%2f" has to match too.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        if (encoded != secret) {
            text.replace(encoded, redacted, Qt::CaseInsensitive);
        }
    }
    return text;
}

// The task is taken by value, so it lives in this coroutine's frame until it ends. No caller
// awaits the result, so an exception has to be reported here.
QCoro::Task<> ErrorZone::runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        capture(std::current_exception(), "coroutine");
    }
}
