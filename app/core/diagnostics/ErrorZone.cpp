#include "core/diagnostics/ErrorZone.h"

#include "BenchlyVersion.h"
#include "platform/ICrashReporter.h"
#include "platform/Platform.h"
#include "core/diagnostics/StackTrace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <cstring>
#include <cxxabi.h>
#include <iostream>

namespace {

IEventGuard* g_eventGuard = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;
bool g_messageHandlerInstalled = false;
thread_local int t_capturing = 0;

constexpr qsizetype kMinSecretLength = 8;

void onEventError(std::exception_ptr error) { ErrorZone::capture(std::move(error), "event"); }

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
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    const void* object = nullptr;
    std::memcpy(&object, &error, sizeof object);
    return object;
}

// The secrets to scrub, shared by every thread that logs.
struct SecretState {
    QMutex mutex;
    ErrorZone::SecretSource source;
    QStringList known; // every secret learned since the source was set
    QList<QRegularExpression> patterns; // one per known secret
    bool unavailable = false; // the source failed the last time it was asked
};
SecretState g_secrets;

bool onApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || application->thread() == QThread::currentThread();
}

// Matches the secret with each of its characters as it is or percent-encoded (its UTF-8
// bytes as "%" and two hexadecimal digits of either case), in any mix: addresses encode only
// some characters, and which ones depends on the part of the address.
QRegularExpression secretPattern(const QString& secret)
{
    const auto hexDigit = [](int value) {
        const QChar upper = QLatin1Char("0123456789ABCDEF"[value]);
        return value < 10 ? QString(upper) : QStringLiteral("[%1%2]").arg(upper, upper.toLower());
    };
    QString pattern;
    for (const char32_t codePoint : secret.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        QString encoded;
        for (const char byte : character.toUtf8()) {
            const auto value = static_cast<unsigned char>(byte);
            encoded += QLatin1Char('%') + hexDigit(value >> 4) + hexDigit(value & 0xF);
        }
        pattern += QStringLiteral("(?:%1|%2)").arg(QRegularExpression::escape(character), encoded);
    }
    return QRegularExpression(pattern);
}

// Asks the source for the current secrets (application thread only) and adds new ones.
void learnSecrets()
{
    // Asking may itself log (the settings store); such a nested line uses what is known.
    static bool asking = false;
    if (asking)
        return;
    ErrorZone::SecretSource source;
    {
        const QMutexLocker lock(&g_secrets.mutex);
        source = g_secrets.source;
    }
    if (!source)
        return;
    QStringList fresh;
    bool failed = false;
    asking = true;
    try {
        fresh = source();
    } catch (...) {
        failed = true;
    }
    asking = false;

    const QMutexLocker lock(&g_secrets.mutex);
    g_secrets.unavailable = failed;
    for (const QString& secret : std::as_const(fresh)) {
        if (secret.size() < kMinSecretLength || g_secrets.known.contains(secret))
            continue;
        g_secrets.known << secret;
        g_secrets.patterns << secretPattern(secret);
    }
}

CrashReport describe(const std::exception_ptr& error, const char* where)
{
    CrashReport report;
    report.where = QString::fromLatin1(where);
    report.release = QStringLiteral(BENCHLY_VERSION);
    report.time = QDateTime::currentDateTimeUtc();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report.type = StackTrace::demangle(typeid(e).name());
        report.message = QString::fromUtf8(e.what());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        report.type = type ? StackTrace::demangle(type->name()) : QStringLiteral("unknown");
    }
    report.stackTrace = StackTrace::forException(exceptionObject(error));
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
        qInstallMessageHandler(g_previousMessageHandler);
        g_previousMessageHandler = nullptr;
        g_messageHandlerInstalled = false;
    }
}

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
    {
        const QMutexLocker lock(&g_secrets.mutex);
        g_secrets.source = std::move(source);
        g_secrets.known.clear();
        g_secrets.patterns.clear();
        g_secrets.unavailable = false;
    }
    // Learn the secrets now, so that a line logged by another thread before this one logs
    // anything is scrubbed too.
    if (onApplicationThread())
        learnSecrets();
}

QString ErrorZone::scrub(QString text)
{
    if (text.isEmpty())
        return text;
    // Only the application's thread may ask the source (it reads the settings store); other
    // threads use what it learned last.
    if (onApplicationThread())
        learnSecrets();
    QList<QRegularExpression> patterns;
    {
        const QMutexLocker lock(&g_secrets.mutex);
        if (!g_secrets.source)
            return text;
        if (g_secrets.unavailable)
            return QStringLiteral("[text withheld: secrets unavailable]");
        patterns = g_secrets.patterns;
    }
    static const QString redacted = QStringLiteral("[redacted]");
    for (const QRegularExpression& pattern : std::as_const(patterns))
        text.replace(pattern, redacted);
    return text;
}

QCoro::Task<> ErrorZone::runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        capture(std::current_exception(), "coroutine");
    }
}
