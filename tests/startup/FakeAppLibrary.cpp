// Stands in for the app library in the host tests. It writes what it received to the file
// named by BENCHLY_FAKE_APP_OUT (one line per argument, then which services were registered),
// and ends the event loop at once; with BENCHLY_FAKE_APP_FAIL set it refuses to start.
#include "platform/PlatformRegistrar.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

extern "C" Q_DECL_EXPORT int benchly_app_main(const PlatformRegistrar* services, int argc, const char* const* argv)
{
    if (qEnvironmentVariableIsSet("BENCHLY_FAKE_APP_FAIL"))
        return 3;
    QFile out(qEnvironmentVariable("BENCHLY_FAKE_APP_OUT"));
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    for (int i = 0; i < argc; ++i)
        out.write(QByteArray("arg:") + argv[i] + '\n');
    out.write(QByteArray("abi:") + QByteArray::number(services->abiVersion) + '\n');
    out.write(QByteArray("windowManager:") + (services->windowManager ? "yes" : "no") + '\n');
    out.write(QByteArray("crashReporter:") + (services->crashReporter ? "yes" : "no") + '\n');
    out.write(QByteArray("desktopNotifier:") + (services->desktopNotifier ? "yes" : "no") + '\n');
    out.write(QByteArray("eventGuard:") + (services->eventGuard ? "yes" : "no") + '\n');
    out.write(QByteArray("alertBox:") + (services->alertBox ? "yes" : "no") + '\n');
    out.write(QByteArray("soundPlayer:") + (services->soundPlayer ? "yes" : "no") + '\n');
    out.write(QByteArray("urlOpener:") + (services->urlOpener ? "yes" : "no") + '\n');
    out.write(QByteArray("badge:") + (services->badge ? "yes" : "no") + '\n');
    out.write(QByteArray("awayMonitor:") + (services->awayMonitor ? "yes" : "no") + '\n');
    out.close();
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    return 0;
}
