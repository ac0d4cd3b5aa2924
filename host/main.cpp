// benchly: the program the user starts. It owns no application logic: it creates the
// application object, loads the app library from the folder "data" beside the executable,
// hands the library's entry point the platform services and the command-line arguments,
// and runs the event loop.
#include "platform/qt/CloseSignalHook.h"
#include "platform/qt/DBusAwayMonitor.h"
#include "platform/qt/DBusDesktopNotifier.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/LazySoundPlayer.h"
#include "platform/qt/OutboxCrashReporter.h"
#include "platform/qt/QtAlertBox.h"
#include "platform/qt/QtUrlOpener.h"
#include "platform/qt/QtWindowManager.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/UnityLauncherBadge.h"

#include "platform/PlatformRegistrar.h"

#include "BenchlyVersion.h"

#include <QDir>
#include <QLibrary>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

// The application library's entry point: starts the application inside the running Qt
// instance and returns 0, or an error code when it cannot start. The arguments are UTF-8,
// without the program's own path; they and the services stay owned by the host.
using AppEntry = int (*)(const PlatformRegistrar* services, int argc, const char* const* argv);
constexpr const char* kEntryName = "benchly_app_main";

void fail(const QString& message) { std::cerr << "benchly: " << message.toLocal8Bit().constData() << std::endl; }

void printHelp()
{
    std::cout << "Usage: benchly [OPTION]...\n"
                 "Show the Benchly presence board: one row per team with your own work timer for it, and\n"
                 "one round avatar per member showing that member's status on the team server.\n"
                 "Starting it while a board runs brings that board to the front.\n"
                 "\n"
                 "Options:\n"
                 "  --help       print this help and exit\n"
                 "  --version    print the version and exit\n"
                 "\n"
                 "Qt's own options (such as -platform NAME or -display DISPLAY) are taken as well.\n"
                 "\n"
                 "Environment:\n"
                 "  BENCHLY_SERVER     team server as HOST:PORT, always spoken to over https\n"
                 "                     (default " BENCHLY_SERVER_HOST_DEFAULT ")\n"
                 "  BENCHLY_CA_BUNDLE  PEM file with more certificates to trust for the server\n"
                 "  BENCHLY_DSN        http(s) address that crash reports are posted to\n";
}

// --help and --version are answered before anything starts: no display, no lock, no files.
bool answeredInformationOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "benchly " BENCHLY_VERSION "\n" BENCHLY_COPYRIGHT_NOTICE;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredInformationOption(argc, argv))
        return 0;

    GuardedApplication application(argc, argv);

    // One board per user: a second start brings the running board to the front and ends.
    SingleInstance instance(SingleInstance::defaultFolder());
    if (!instance.claim())
        return 0;

    const QDir dataFolder(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
    const QString libraryPath = dataFolder.filePath(QStringLiteral("app"));
    QLibrary library(libraryPath);
    if (!library.load()) {
        fail(QStringLiteral("cannot load the application library %1: %2").arg(libraryPath, library.errorString()));
        return 1;
    }
    const auto entry = reinterpret_cast<AppEntry>(library.resolve(kEntryName));
    if (!entry) {
        fail(QStringLiteral("the application library %1 has no entry point %2: %3")
                 .arg(library.fileName(), QString::fromLatin1(kEntryName), library.errorString()));
        return 1;
    }

    // Arguments as UTF-8, without the program itself.
    std::vector<QByteArray> arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given[i].toUtf8());
    std::vector<const char*> argumentPointers;
    for (const QByteArray& argument : arguments)
        argumentPointers.push_back(argument.constData());

    // The services live until the event loop has ended; the application only borrows them
    // and lets go of them when the application object announces the end (aboutToQuit).
    QtWindowManager windowManager;
    OutboxCrashReporter crashReporter;
    DBusDesktopNotifier desktopNotifier;
    QtAlertBox alertBox;
    LazySoundPlayer soundPlayer(dataFolder.filePath(QStringLiteral("benchly_sound")));
    QtUrlOpener urlOpener;
    UnityLauncherBadge badge;
    DBusAwayMonitor awayMonitor;
    PlatformRegistrar services;
    services.windowManager = &windowManager;
    services.crashReporter = &crashReporter;
    services.desktopNotifier = &desktopNotifier;
    services.eventGuard = &application;
    services.alertBox = &alertBox;
    services.soundPlayer = &soundPlayer;
    services.urlOpener = &urlOpener;
    services.badge = &badge;
    services.awayMonitor = &awayMonitor;

    instance.setOnActivate([&windowManager] {
        if (windowManager.window())
            windowManager.show();
    });
    // SIGTERM and SIGINT ask the window to close, as the user's close request does.
    CloseSignalHook closeHook([&windowManager] {
        if (QWidget* window = windowManager.window())
            window->close();
        else
            QCoreApplication::exit(0);
    });

    const int started = entry(&services, int(argumentPointers.size()), argumentPointers.data());
    if (started != 0) {
        fail(QStringLiteral("the application failed to start (code %1)").arg(started));
        return 1;
    }
    return application.exec();
}
