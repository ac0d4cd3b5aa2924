// Errors nobody catches — in a timer callback, an event handler, a coroutine started without
// waiting — reach the crash reporter with the stack of the throw, and the application goes on.
#include "StartupFixture.h"

#include "platform/qt/OutboxCrashReporter.h"
#include "core/records/SettingsApp.h"
#include "core/Exceptions/ApiException.h"
#include "core/async/Unwaited.h"
#include "core/diagnostics/ErrorZone.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

// Exported (the test executable exports its symbols) and never inlined, so the recorded stack
// can name them.
__attribute__((noinline)) void refreshFailsInTimer(int tick)
{
    // The tick goes into the message so that a test can tell which call failed.
    throw std::runtime_error("refresh failed at tick " + std::to_string(tick));
}

__attribute__((noinline)) void syncFailsInCoroutine() { throw std::out_of_range("sync failed"); }

// Suspends until the timer fires, so what follows in the caller runs from the event loop and not
// on the stack of whoever started it. Without a running event loop it never resumes.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
}

QCoro::Task<> failingSyncTask()
{
    // The suspension comes first so that the throw happens after startUnwaited() has returned,
    // with no caller left to catch it.
    co_await sleepFor(5ms);
    syncFailsInCoroutine();
}

QCoro::Task<int> failingCountTask()
{
    co_await sleepFor(5ms);
    // An int has no what(), so the report can rely only on the type of the thrown value.
    throw 42; // not a std::exception
}

// Throws from its event handler for every QEvent::User event and counts the others.
class ThrowingReceiver : public QObject {
public:
    int handled = 0;
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::logic_error("event handler failed");
        // Marks that delivery goes on: posted after a throwing event, it is counted only if the
        // loop survived the error.
        if (event->type() == QEvent::Type(QEvent::User + 1)) {
            ++handled;
            return true;
        }
        return QObject::event(event);
    }
};

namespace {

class ErrorZoneTest : public ::testing::Test {
protected:
    // The cast is unchecked, so the test program's main must have created a GuardedApplication.
    // TearDown() closes the zone again, so each test opens its own.
    void SetUp() override { ErrorZone::open(static_cast<GuardedApplication*>(QCoreApplication::instance())); }
    void TearDown() override { ErrorZone::close(); }

    QList<CrashReport>& reports() { return fakes.crashReporter.reports; }
    FakePlatform fakes;
};

TEST_F(ErrorZoneTest, ErrorInPeriodicTimerReachesReporterAndTimerKeepsRunning)
{
    QObject board;
    int ticks = 0;
    ErrorZone::startTimer(&board, 5, [&] {
        ++ticks;
        // Only the second tick fails. Waiting for five shows at least three more ticks after the
        // error, and still a single report.
        if (ticks == 2)
            refreshFailsInTimer(ticks);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 5000)) << "the timer stopped after the error";
    ASSERT_EQ(reports().size(), 1);
    const CrashReport& report = reports()[0];
    EXPECT_EQ(report.where, "timer");
    EXPECT_EQ(report.type, "std::runtime_error");
    EXPECT_EQ(report.message, "refresh failed at tick 2");
    EXPECT_EQ(report.release, "0.9.3");
    EXPECT_TRUE(report.stackTrace.contains("refreshFailsInTimer")) << report.stackTrace.toStdString();
    // This marker labels a stack taken at the catch; its absence shows that the stack of the throw
    // was recorded.
    EXPECT_FALSE(report.stackTrace.contains("(stack where the error was caught)"));
}

TEST_F(ErrorZoneTest, ErrorInEventHandlerReachesReporterThroughTheApplicationObject)
{
    ThrowingReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 1)));
    // An unguarded timer callback is delivered as an event too.
    QTimer::singleShot(0, &receiver, [] { refreshFailsInTimer(7); });
    // Waits for the counted event as well as the two reports, since the error before it must not
    // stop the queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().size() >= 2 && receiver.handled == 1; }, 5000));
    EXPECT_EQ(reports()[0].where, "event");
    EXPECT_EQ(reports()[0].type, "std::logic_error");
    EXPECT_EQ(reports()[0].message, "event handler failed");
    EXPECT_TRUE(reports()[0].stackTrace.contains("ThrowingReceiver::event")) << reports()[0].stackTrace.toStdString();
    EXPECT_EQ(reports()[1].message, "refresh failed at tick 7");
}

TEST_F(ErrorZoneTest, ErrorEscapingDetachedCoroutineReachesReporter)
{
    startUnwaited(failingSyncTask());
    startUnwaited(failingCountTask());
    // Both coroutines are still in their sleep here, because the event loop has not run since they
    // started.
    EXPECT_TRUE(reports().isEmpty()) << "the coroutines have not failed yet";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().size() == 2; }, 5000));
    // The indices rely on the coroutine started first also failing first, as both sleep for 5 ms.
    EXPECT_EQ(reports()[0].where, "coroutine");
    EXPECT_EQ(reports()[0].type, "std::out_of_range");
    EXPECT_EQ(reports()[0].message, "sync failed");
    EXPECT_TRUE(reports()[0].stackTrace.contains("syncFailsInCoroutine")) << reports()[0].stackTrace.toStdString();
    EXPECT_EQ(reports()[1].type, "int");
    // The coroutine body has no exported name; its frame is still the first one, in this program.
    const QString trace = reports()[1].stackTrace;
    EXPECT_TRUE(trace.section(u'\n', 0, 0).contains("(test_startup+")) << trace.toStdString();
    EXPECT_FALSE(trace.contains("(stack where the error was caught)")) << trace.toStdString();
}

TEST_F(ErrorZoneTest, CoroutineStartedByTimerIsGuardedToo)
{
    QObject board;
    bool ran = false;
    // The captures belong to the lambda object, not to the coroutine's own frame, and that object
    // may be gone after a suspension. So ran is written before the co_await and nothing captured
    // is used after it.
    ErrorZone::singleShot(0, &board, [&]() -> QCoro::Task<> {
        ran = true;
        co_await sleepFor(1ms);
        syncFailsInCoroutine();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().size() == 1; }, 5000));
    EXPECT_TRUE(ran);
    // The timer callback had already returned at the co_await, so the error counts as the
    // coroutine's and not as "timer".
    EXPECT_EQ(reports()[0].where, "coroutine");
}

// The pointer is taken by value, so the coroutine keeps its own copy across the suspension.
// Rethrowing preserves the exception's real type, on which the choice to drop or report depends.
QCoro::Task<> failingWith(std::exception_ptr error)
{
    co_await sleepFor(1ms);
    std::rethrow_exception(error);
}

// Work nobody waits for reports every failure except the server failures its caller names.
TEST_F(ErrorZoneTest, UnwaitedWorkReportsEveryFailureButTheDroppedOnes)
{
    struct Case {
        UnwaitedDrops drops;
        std::exception_ptr error;
        bool reported;
    };
    const auto unreachable = std::make_exception_ptr(ConnectionException("connection refused"));
    const auto slow = std::make_exception_ptr(TimeoutException("no answer"));
    const auto refused = std::make_exception_ptr(ApiException("team not found"));
    const auto bug = std::make_exception_ptr(std::logic_error("bug"));
    // Nothing drops no failure. Unreachable drops a refused connection and a timeout, but reports
    // an error the server answered with. AnyServerFailure drops that one too. The logic_error is
    // reported under both dropping settings, as it is no server failure.
    const Case cases[] = {
        { UnwaitedDrops::Nothing, unreachable, true },           { UnwaitedDrops::Nothing, refused, true },
        { UnwaitedDrops::Unreachable, unreachable, false },      { UnwaitedDrops::Unreachable, slow, false },
        { UnwaitedDrops::Unreachable, refused, true },           { UnwaitedDrops::Unreachable, bug, true },
        { UnwaitedDrops::AnyServerFailure, unreachable, false }, { UnwaitedDrops::AnyServerFailure, refused, false },
        { UnwaitedDrops::AnyServerFailure, bug, true },
    };
    int expected = 0;
    for (const Case& c : cases) {
        startUnwaited(failingWith(c.error), c.drops);
        // Five rows are reported (two, two and one for the three settings), so with the closing
        // task the wait below looks for six.
        expected += c.reported ? 1 : 0;
    }
    // One more, which always reports and fails last, marks the end.
    startUnwaited(failingSyncTask());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().size() == expected + 1; }, 5000)) << reports().size();
    EXPECT_EQ(reports().last().message, "sync failed");
    QStringList messages;
    for (const CrashReport& report : reports())
        messages << report.message;
    // Sorted because the order in which the short sleeps end is not under test. "no answer" is
    // missing since the timeout appears only in a dropped row.
    messages.sort();
    EXPECT_EQ(messages,
              QStringList({ "bug", "bug", "connection refused", "sync failed", "team not found", "team not found" }));
}

// The user hash id is the user's only credential: it never reaches a report or a log line,
// neither as it is nor percent-encoded in an address.
QStringList g_logLines;
// Collects into a global because Qt's message handler is a plain function pointer and cannot carry
// captured state.
void collectLogLine(QtMsgType, const QMessageLogContext&, const QString& message) { g_logLines << message; }

TEST(ErrorZoneSecretsTest, HashIdNeverReachesReportsOrLogLines)
{
    FakePlatform fakes;
    StartupFixture fixture;
    // Installed before the application starts, so that the collector receives lines after they
    // have been scrubbed.
    const QtMessageHandler previous = qInstallMessageHandler(&collectLogLine);
    ASSERT_TRUE(fixture.start(fakes.registrar()));
    // Holds many characters that percent-encoding changes, so the plain and encoded forms differ
    // and each needs its own check.
    const QString hash = QStringLiteral("Ab1!@#%^&*)(-=+_Zz9AaBbCcDdEeFf");
    ASSERT_TRUE(SettingsApp::setMyHashId(hash));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(hash));

    QObject board;
    ErrorZone::singleShot(0, &board, [&] {
        throw std::runtime_error(("no answer from /api/user/" + encoded + " for " + hash).toStdString());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.crashReporter.reports.size() == 1; }, 5000));
    qWarning() << "request for" << hash << "at" << encoded;
    stopApplication();
    qInstallMessageHandler(previous);

    const CrashReport& report = fakes.crashReporter.reports[0];
    const QString everything = report.type + report.message + report.stackTrace + g_logLines.join(u'\n');
    EXPECT_FALSE(everything.contains(hash));
    // Hex digits in an escape may have either case, %2A or %2a, so the encoded form is searched
    // without regard to it.
    EXPECT_FALSE(everything.contains(encoded, Qt::CaseInsensitive));
    // Each of the two forms becomes one mark, and the text around them stays readable.
    EXPECT_EQ(report.message, "no answer from /api/user/[redacted] for [redacted]");
    ASSERT_FALSE(g_logLines.isEmpty());
    EXPECT_TRUE(g_logLines.last().contains("[redacted]")) << g_logLines.last().toStdString();
}

TEST(ErrorZoneSecretsTest, HashIdIsScrubbedWhateverPartOfItIsPercentEncoded)
{
    const QString hash = QStringLiteral("Ab1!@#%^&*)(-=+_Zz9AaBbCcDdEeFf");
    // The lambda refers to the local hash, so the source is cleared at the end of the test, before
    // that string is gone.
    ErrorZone::setSecretSource([&] { return QStringList { hash }; });
    // The second argument lists characters left as they are. The result starts "Ab1!@%23%25%5E&",
    // where full encoding gives "Ab1%21%40%23%25%5E%26".
    const QByteArray pathSegment = QUrl::toPercentEncoding(hash, "!$&'()*+,;=:@"); // as in a request path
    // Plain, fully encoded, encoded as a path, the latter two with a lower-case escape, and
    // finally what QUrl prints, which decides for itself which escapes to show decoded.
    const QString forms[] = {
        hash,
        QString::fromLatin1(QUrl::toPercentEncoding(hash)),
        QString::fromLatin1(QUrl::toPercentEncoding(hash)).replace(QStringLiteral("%2A"), QStringLiteral("%2a")),
        QString::fromLatin1(pathSegment),
        QString::fromLatin1(pathSegment).replace(QStringLiteral("%5E"), QStringLiteral("%5e")),
        QUrl(QStringLiteral("https://example.test/api/team/T/user/"))
            .resolved(QUrl(QString::fromLatin1(pathSegment)))
            .toString(),
    };
    for (const QString& form : forms) {
        const QString scrubbed = ErrorZone::scrub(QStringLiteral("DELETE ") + form + QStringLiteral("/ failed"));
        // These three characters open every form and are never encoded, so finding them would mean
        // that the start of the hash was left behind.
        EXPECT_FALSE(scrubbed.contains(QStringLiteral("Ab1"))) << scrubbed.toStdString();
        EXPECT_TRUE(scrubbed.contains(QStringLiteral("[redacted]"))) << form.toStdString();
    }
    // A text that only resembles the hash is left alone.
    const QString other = QString(hash).replace(u'Z', u'Y');
    EXPECT_EQ(ErrorZone::scrub(other), other);
    ErrorZone::setSecretSource({});
}

TEST(ErrorZoneSecretsTest, LinesOfOtherThreadsAreScrubbedWithoutAskingTheSourceThere)
{
    // The list is global and may still hold lines of an earlier test, while this one compares its
    // whole content.
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&collectLogLine);
    ErrorZone::open(nullptr);
    QThread* const applicationThread = QThread::currentThread();
    int askedElsewhere = 0;
    const QString first = QStringLiteral("Ab1!@#%^&*)(-=+_Zz9AaBbCcDdEeFf");
    const QString second = QStringLiteral("Zz9_+=-()*&^%#@!1bAFfEeDdCcBbA");
    QString current = first;
    // Stands in for the settings store, which only the application's thread may read.
    ErrorZone::setSecretSource([&] {
        // Counted rather than asserted, because this may run on the worker. The join() in the
        // helper makes the later read of the counter free of a race.
        if (QThread::currentThread() != applicationThread)
            ++askedElsewhere;
        return QStringList { current };
    });

    // The line is passed as an argument to "%s", since the hash contains % and would otherwise be
    // read as a format. Joining at once keeps the lines in order and the collector used by one
    // thread at a time.
    const auto logFromAnotherThread
        = [](const QString& line) { std::thread([line] { qWarning("%s", qPrintable(line)); }).join(); };
    // No line of the application's thread has been logged since the source was set, so the secret
    // must already be known when the worker's line arrives.
    logFromAnotherThread(QStringLiteral("worker: ") + first);
    // The identity changes (another user chosen); the next line of the application's thread
    // learns the new one, and the old one stays scrubbed.
    current = second;
    qWarning("%s", "application thread");
    logFromAnotherThread(QStringLiteral("worker: ") + first + QStringLiteral(" then ") + second);

    // Removed while current and askedElsewhere still exist, as the source holds references to
    // both.
    ErrorZone::setSecretSource({});
    ErrorZone::close();
    qInstallMessageHandler(previous);

    EXPECT_EQ(askedElsewhere, 0) << "the settings store was read from another thread";
    EXPECT_EQ(g_logLines.join(u'|').toStdString(),
              "worker: [redacted]|application thread|worker: [redacted] then [redacted]");
}

TEST(ErrorZoneSecretsTest, ReportInTheOutboxUnderTheDataLocationHoldsNoHashId)
{
    QTemporaryDir dataHome;
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    // Set before the reporter is constructed, so that its default folder resolves inside the
    // temporary directory.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    OutboxCrashReporter reporter;
    FakePlatform fakes;
    PlatformRegistrar services = fakes.registrar();
    // Only the crash reporter is the real one; the other services stay fakes.
    services.crashReporter = &reporter;
    StartupFixture fixture;
    ASSERT_TRUE(fixture.start(services));
    const QString hash = SettingsApp::getMyHashId();

    QObject board;
    // Two different errors: the first is recognised by the function name in its stack, the second
    // carries the id itself as its message.
    ErrorZone::singleShot(0, &board, [&] { refreshFailsInTimer(hash.size()); });
    ErrorZone::singleShot(0, &board, [&] { throw std::runtime_error(hash.toStdString()); });
    const QDir outbox(dataHome.filePath("benchly/crash-outbox"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outbox.entryList(QDir::Files).size() == 2; }, 5000))
        << outbox.path().toStdString();
    for (const QString& name : outbox.entryList(QDir::Files)) {
        QFile file(outbox.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Either sign is enough because the files come in no particular relation to the two
        // errors. It also shows that a file holds a real report, so the check for the missing id
        // is not passed by an empty one.
        EXPECT_TRUE(text.contains("refreshFailsInTimer") || text.contains("[redacted]")) << text.toStdString();
        EXPECT_FALSE(text.contains(hash.toUtf8()));
    }
    qputenv("XDG_DATA_HOME", previousDataHome);
}

} // namespace
