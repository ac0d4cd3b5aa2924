/*
 * Owns one fake for each service it registers and lends Platform their addresses, so a test drives
 * and inspects the same objects the program reaches through Platform.
 */
#pragma once

#include "FakeAlertBox.h"
#include "FakeAwayMonitor.h"
#include "FakeBadge.h"
#include "FakeCrashReporter.h"
#include "FakeDesktopNotifier.h"
#include "FakeSoundPlayer.h"
#include "FakeUrlOpener.h"
#include "FakeWindowManager.h"

#include "platform/Platform.h"

// The fake platform services, registered with Platform for the lifetime of the object.
struct FakePlatform {
    FakeWindowManager windowManager;
    FakeCrashReporter crashReporter;
    FakeDesktopNotifier desktopNotifier;
    FakeAlertBox alertBox;
    FakeSoundPlayer soundPlayer;
    FakeUrlOpener urlOpener;
    FakeBadge badge;
    FakeAwayMonitor awayMonitor;

    FakePlatform() { Platform::install(registrar()); }
    // The body runs before the members are destroyed, so Platform is reset while the fakes still
    // exist.
    ~FakePlatform() { Platform::reset(); }
    // A copy would have fakes at other addresses, and its destructor would reset Platform while
    // the first object was still in use.
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // The pointers are borrowed from this object, so the result must not be used after it is gone.
    PlatformRegistrar registrar()
    {
        PlatformRegistrar services;
        services.windowManager = &windowManager;
        services.crashReporter = &crashReporter;
        services.desktopNotifier = &desktopNotifier;
        services.alertBox = &alertBox;
        services.soundPlayer = &soundPlayer;
        services.urlOpener = &urlOpener;
        services.badge = &badge;
        services.awayMonitor = &awayMonitor;
        return services;
    }
};
