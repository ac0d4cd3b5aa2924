#pragma once

#include "platform/PlatformRegistrar.h"

#include <QStringList>
#include <QtGlobal>

class Navigator;

// The application's entry point, called by the host once the application object exists.
// It starts the application inside the running event loop and returns 0; it returns a
// non-zero code when the application cannot start (the host then ends with exit code 1).
// The arguments are UTF-8 without the program's own path. The host keeps owning the services
// and the arguments; the application lets go of the services when the application object
// announces its end (aboutToQuit).
extern "C" Q_DECL_EXPORT int benchly_app_main(const PlatformRegistrar* services, int argc, const char* const* argv);

// Reverse-domain identifier of the application towards the desktop notifier.
inline constexpr const char* kApplicationId = "dev.benchly.Benchly";
// Title of the native window.
inline constexpr const char* kWindowTitle = "Benchly";
// Size of the window while no size is stored.
inline constexpr double kDefaultWindowWidth = 400;
inline constexpr double kDefaultWindowHeight = 85;

// The start-up sequence with the given services (what benchly_app_main runs). Returns false
// when a step failed; the failure has been handed to the crash reporter.
bool startApplication(const PlatformRegistrar& services, const QStringList& arguments);
// Undoes startApplication: drops the screen tree and lets go of the services.
void stopApplication();
// The screen tree (the board's top-level window); nullptr while the application is not running.
Navigator* rootNavigator();
// The arguments the application was started with.
QStringList applicationArguments();
// Shapes the window from the stored settings; runs once when the window is ready.
void setUpWindow();
// The crash reporting endpoint: $BENCHLY_DSN, else the one built in (none by default).
QString crashReportDsn();
