#pragma once

#include "FakeBusService.h"

#include <QDBusContext>
#include <QObject>

// Plays org.freedesktop.ScreenSaver on the private session bus: GetActive, GetSessionIdleTime
// (the test sets `idleMs`, or makes the call fail as GNOME's does) and the ActiveChanged signal.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // claim false: the service is ready but not on the bus until come().
    explicit FakeScreenSaver(bool claim = true);

    bool isRegistered() const { return m_registered; }
    // Switches the screen saver on or off and emits ActiveChanged.
    void setActive(bool active);
    void come();
    void leave();

    quint32 idleMs = 0;
    bool refuseIdleTime = false;
    int idleCalls = 0;

public slots:
    bool GetActive() { return m_active; }
    uint GetSessionIdleTime();

signals:
    void ActiveChanged(bool active);

private:
    FakeBusService m_service;
    bool m_registered = false;
    bool m_active = false;
};
