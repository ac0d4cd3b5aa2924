#pragma once

#include <chrono>
#include <optional>

// The idle time that the X server keeps for its screen saver (the MIT-SCREEN-SAVER extension,
// through libXss), on the X display of the running Qt application. Nothing on other platforms
// (Wayland, offscreen) or when the server lacks the extension.
class XScreenSaverIdle {
public:
    XScreenSaverIdle() = delete;

    static bool isAvailable();
    // The time since the last input on the display, or nothing when it cannot be told.
    static std::optional<std::chrono::milliseconds> idleTime();
};
