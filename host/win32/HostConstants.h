#pragma once

// Fixed names and figures of the Windows host, shared by the window, the start description
// and the build (the resource script includes this file too).

#define BENCHLY_ICON_RESOURCE 101

#ifndef RC_INVOKED
namespace host {

inline constexpr const wchar_t* kWindowTitle = L"Benchly";
inline constexpr const wchar_t* kWindowClassName = L"BenchlyHostWindow";
inline constexpr int kWindowOriginX = 10;
inline constexpr int kWindowOriginY = 10;
inline constexpr int kWindowWidth = 700;
inline constexpr int kWindowHeight = 500;
// DPI at which a scale factor of 1 applies.
inline constexpr double kBaseDpi = 96.0;

// The folder beside the executable with the engine's assets, its ICU data and the app library.
inline constexpr const char* kDataFolder = "data";
inline constexpr const char* kAssetsFolderName = "assets";
inline constexpr const char* kIcuDataFileName = "icudtl.dat";
inline constexpr const char* kAppLibraryFileName = "app.dll";

// Desktop window manager attribute for the immersive dark title bar.
inline constexpr unsigned long kImmersiveDarkModeAttribute = 20;
inline constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t* kAppsUseLightThemeValue = L"AppsUseLightTheme";

inline constexpr const char* kViewControllerFailed = "Failed to create view controller.";
inline constexpr const char* kEngineNotRunning
    = "Cannot get plugin registrar on an engine that isn't running; call Run first.";

} // namespace host
#endif
