#pragma once

#include "platform/PlatformRegistrar.h"

// The platform services the application runs with, as registered by the host (or by a test).
// Screens and models reach the platform only through these.
class Platform {
public:
    static void install(const PlatformRegistrar& services);
    static void reset();

    // Required services: throw std::logic_error when the host did not register them.
    static IWindowManager& windowManager();
    static ICrashReporter& crashReporter();
    static IDesktopNotifier& desktopNotifier();

    // Optional services: nullptr when absent.
    static ICrashReporter* crashReporterOrNull();
    static IEventGuard* eventGuard();
    static IAlertBox* alertBox();
    static ISoundPlayer* soundPlayer();
    static IUrlOpener* urlOpener();
    static IBadge* badge();
    static IAwayMonitor* awayMonitor();
};
