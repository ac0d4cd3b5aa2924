#pragma once

#include <QString>

// "Start at login": an XDG autostart entry ($XDG_CONFIG_HOME/autostart/dev.benchly.Benchly.desktop,
// ~/.config/autostart when unset) on Linux, the value "Benchly" under the current user's Run key on
// Windows. Stored nowhere else: the entry's presence is the setting.
class Autostart {
public:
    Autostart() = delete;

    static bool isEnabled();
    // Writes or removes the entry for `program` (the running program when empty); false on failure.
    static bool setEnabled(bool enabled, const QString& program = {});

    // Where the Linux entry lives.
    static QString desktopEntryPath();
    // The desktop entry's text for `program`, its path quoted for the Exec key.
    static QString desktopEntry(const QString& program);
};
