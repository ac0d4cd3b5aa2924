#pragma once

#include "platform/IBadge.h"

#include <QDBusConnection>
#include <QString>

// The badge on the application's task-bar or dock entry on Linux: the Unity LauncherEntry
// signal (com.canonical.Unity.LauncherEntry.Update), which KDE Plasma and the common docks
// show for the desktop entry named in it. A label that is a number shows as that count; any
// other text as 1; an empty label hides the count. Without a listener on the bus the signal
// goes nowhere and nothing happens.
class UnityLauncherBadge final : public IBadge {
public:
    // desktopEntry: the desktop file's name without ".desktop"; empty means the application's
    // own (QGuiApplication::desktopFileName()) at the time of each update.
    explicit UnityLauncherBadge(QDBusConnection bus = QDBusConnection::sessionBus(), QString desktopEntry = {});

    void setLabel(const QString& label) override;

    static constexpr const char* objectPath = "/dev/benchly/LauncherEntry";

private:
    QDBusConnection m_bus;
    QString m_desktopEntry;
};
