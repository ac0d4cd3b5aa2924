#include "gui/main.h"

#include "BenchlyVersion.h"
#include "gui/theme/DarkTheme.h"
#include "core/records/SettingsApp.h"
#include "core/desktop/ProcessExit.h"
#include "core/diagnostics/ErrorZone.h"
#include "platform/ICrashReporter.h"
#include "platform/IDesktopNotifier.h"
#include "platform/IWindowManager.h"
#include "platform/Platform.h"
#include "gui/screens/CreateTeamPage.h"
#include "gui/screens/HomePage.h"
#include "gui/screens/JoinTeamPage.h"
#include "gui/widgets/Navigator.h"
#include "gui/screens/SettingPage.h"
#include "gui/screens/UserChangePage.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>

#include <iostream>

namespace {

QPointer<Navigator> g_navigator;
IWindowManager* g_windowManager = nullptr;
QStringList g_arguments;
QMetaObject::Connection g_quitConnection;
bool g_notifierReady = false;

// Secrets scrubbed from crash reports and log lines: the user hash id is the user's only
// credential.
QStringList secrets()
{
    if (!SettingsApp::isOpen())
        return {};
    return { SettingsApp::getMyHashId(), SettingsApp::getCurrentUser().hash };
}

void initToolkit()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        throw std::logic_error("the host did not create a QApplication");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Ties the window to the same desktop entry as the notifications.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
}

void initWindowManager()
{
    g_navigator = new Navigator;
    Navigator::setRoot(g_navigator);
    g_navigator->setWindowTitle(QString::fromLatin1(kWindowTitle));
    // The window starts at the default size, so a window centred before it is sized is
    // centred for that size.
    g_navigator->resize(int(kDefaultWindowWidth), int(kDefaultWindowHeight));
    g_windowManager = &Platform::windowManager();
    g_windowManager->attach(g_navigator);
    g_windowManager->setTitle(QString::fromLatin1(kWindowTitle));
}

void startScreenTree()
{
    DarkTheme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    g_navigator->addRoute(QStringLiteral("/"), [] { return new HomePage; });
    g_navigator->addRoute(QStringLiteral("/setting"), [] { return new SettingPage; });
    g_navigator->addRoute(QStringLiteral("/addTeam"), [] { return new CreateTeamPage; });
    g_navigator->addRoute(QStringLiteral("/joinTeam"), [] { return new JoinTeamPage; });
    g_navigator->addRoute(QStringLiteral("/userChange"), [] { return new UserChangePage; });
    g_navigator->resetTo(QStringLiteral("/"));
}

// The start, inside the error zone that startApplication opened: the crash reporter, the
// toolkit, the window manager, the settings store, the desktop notifier, the wait for the
// window to be ready, and the screen tree with the board.
void startUp()
{
    // The application's identity names its folders (the crash outbox among them).
    QCoreApplication::setApplicationName(QStringLiteral("benchly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BENCHLY_VERSION));

    Platform::crashReporter().init(crashReportDsn());
    initToolkit();
    initWindowManager();
    // A file that cannot be read leaves the store open with every key at its default.
    SettingsApp::init();
    ErrorZone::setSecretSource(&secrets);
    g_notifierReady
        = Platform::desktopNotifier().setup(QString::fromLatin1(kApplicationId), QStringLiteral("requireCreate"));
    Platform::windowManager().waitUntilReadyToShow([] {
        if (g_navigator) // not stopped in the meantime
            ErrorZone::guard("call", &setUpWindow);
    });
    startScreenTree();
}

} // namespace

extern "C" Q_DECL_EXPORT int benchly_app_main(const PlatformRegistrar* services, int argc, const char* const* argv)
{
    if (!services || services->abiVersion != PlatformRegistrar::kAbiVersion) {
        std::cerr << "benchly: the host and the application library do not belong together\n";
        return 2;
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    return startApplication(*services, arguments) ? 0 : 3;
}

bool startApplication(const PlatformRegistrar& services, const QStringList& arguments)
{
    g_arguments = arguments;
    Platform::install(services);
    if (services.exitProcess)
        ProcessExit::setHook(services.exitProcess);
    ErrorZone::open(services.eventGuard);
    g_quitConnection = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &stopApplication);
    try {
        startUp();
        return true;
    } catch (...) {
        // Without its window the application cannot run: report, and let the host end.
        ErrorZone::capture(std::current_exception(), "start");
        stopApplication();
        return false;
    }
}

void stopApplication()
{
    QObject::disconnect(g_quitConnection);
    if (g_windowManager) {
        g_windowManager->attach(nullptr);
        g_windowManager = nullptr;
    }
    delete g_navigator;
    ErrorZone::setSecretSource({});
    ErrorZone::close();
    Platform::reset();
}

Navigator* rootNavigator() { return g_navigator; }

QStringList applicationArguments() { return g_arguments; }

void setUpWindow()
{
    IWindowManager& window = Platform::windowManager();
    // There is no native title bar: the board draws all of its window.
    window.setFrameless(true);
    window.setAlwaysOnTop(SettingsApp::getIsAlwaysOnTop());
    window.setOpacity(1.0);
    window.setBackgroundColor(QColor(0, 0, 0, 255));
    window.setSkipTaskbar(false);
    window.setResizable(false);
    const QSizeF size = SettingsApp::getWindowSize().value_or(QSizeF(kDefaultWindowWidth, kDefaultWindowHeight));
    if (const auto position = SettingsApp::getWindowPosition()) {
        window.setPosition(*position);
    } else {
        // Centred for the size the window is about to get, not for the one it has now.
        window.setSize(size);
        window.center();
    }
    window.setSize(size);
    window.show();
}

QString crashReportDsn()
{
    const QString fromEnvironment = qEnvironmentVariable("BENCHLY_DSN").trimmed();
    return fromEnvironment.isEmpty() ? QStringLiteral(BENCHLY_DSN_DEFAULT) : fromEnvironment;
}
