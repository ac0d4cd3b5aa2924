#pragma once

#include <chrono>
#include <functional>
#include <optional>

class IAwayListener;

// Tells when the user's session locks and unlocks, and how long the user has given no input
// (keyboard, pointer). Free of Qt, so that the Windows implementation needs nothing but the
// system's headers. A monitor reports each lock and each unlock once, whichever of its
// sources noticed it first; an unlock without a lock before it is not reported.
class IAwayMonitor {
public:
    // The time since the last input, or nothing when it cannot be told.
    using IdleAnswer = std::function<void(std::optional<std::chrono::milliseconds>)>;

    virtual ~IAwayMonitor() = default;

    // Whether some source reports locks and unlocks on this system.
    virtual bool canReportLock() const = 0;
    // Whether some source tells the time since the last input.
    virtual bool canMeasureIdle() const = 0;
    // Whether the session is locked, as far as the monitor knows.
    virtual bool isLocked() const = 0;

    // Asks for the time since the last input. `answer` runs exactly once: before this returns
    // or later, from the event loop (never after the monitor is destroyed).
    virtual void queryIdle(IdleAnswer answer) = 0;

    virtual void addListener(IAwayListener* listener) = 0;
    virtual void removeListener(IAwayListener* listener) = 0;
};
