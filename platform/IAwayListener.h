#pragma once

// Receives what an away monitor notices. Every handler has an empty default, so a listener
// overrides only what it needs. Handlers run on the thread that owns the monitor (the UI
// thread), from its event loop.
class IAwayListener {
public:
    virtual ~IAwayListener() = default;

    // The user's session was locked (the lock screen is up).
    virtual void onSessionLocked() { }
    // The session was unlocked again.
    virtual void onSessionUnlocked() { }
    // What the monitor can tell changed: a source of lock events or of the idle time came or went.
    virtual void onAwaySourcesChanged() { }
};
