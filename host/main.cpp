// benchly: the program the user starts. It owns no application logic: it creates the
// application object, loads the app library from the folder "data" beside the executable,
// hands the library's entry point the platform services and the command-line arguments,
// and runs the event loop.
#include "platform/qt/CloseSignalHook.h"
#include "platform/qt/DBusAwayMonitor.h"
#include "platform/qt/DBusDesktopNotifier.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/OutboxCrashReporter.h"
#include "platform/qt/QtAlertBox.h"
#include "platform/qt/QtSoundPlayer.h"
#include "platform/qt/QtUrlOpener.h"
#include "platform/qt/QtWindowManager.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/UnityLauncherBadge.h"

#include "platform/PlatformRegistrar.h"

#include <QDir>
#include <QLibrary>

#include <iostream>
#include <vector>

namespace {

// The application library's entry point: starts the application inside the running Qt
// instance and returns 0, or an error code when it cannot start. The arguments are UTF-8,
// without the program's own path; they and the services stay owned by the host.
using AppEntry = int (*)(const PlatformRegistrar* services, int argc, const char* const* argv);
constexpr const char* kEntryName = "benchly_app_main";

void fail(const QString& message) { std::cerr << "benchly: " << message.toLocal8Bit().constData() << std::endl; }

} // namespace

int main(int argc, char** argv)
{
    GuardedApplication application(argc, argv);

    // One board per user: a second start brings the running board to the front and ends.
    SingleInstance instance(SingleInstance::defaultFolder());
    if (!instance.claim())
        return 0;

    const QString libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app"));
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
    QtSoundPlayer soundPlayer;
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
