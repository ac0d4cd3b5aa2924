#pragma once

class IAlertBox;
class IAwayMonitor;
class IBadge;
class ICrashReporter;
class IDesktopNotifier;
class IEventGuard;
class ISoundPlayer;
class IUrlOpener;
class IWindowManager;

// What the host hands to the application's entry point: the platform services it created.
// The host owns every service and keeps it alive until the event loop has ended; the
// application only borrows them. Services a host does not offer stay nullptr.
struct PlatformRegistrar {
    // Raised whenever the layout of this struct or of a service interface changes, so that
    // a host and an application library from different builds refuse each other.
    static constexpr int kAbiVersion = 4;
    int abiVersion = kAbiVersion;

    IWindowManager* windowManager = nullptr;
    ICrashReporter* crashReporter = nullptr;
    IDesktopNotifier* desktopNotifier = nullptr;
    IEventGuard* eventGuard = nullptr;
    IAlertBox* alertBox = nullptr;
    ISoundPlayer* soundPlayer = nullptr;
    IUrlOpener* urlOpener = nullptr;
    IBadge* badge = nullptr;
    // Ends the process with `code` where the host runs its own message loop instead of Qt's
    // (the Windows host); nullptr where ending Qt's event loop ends the process.
    void (*exitProcess)(int code) = nullptr;
    IAwayMonitor* awayMonitor = nullptr;
};
