#pragma once

#include "FakeBusService.h"

#include <QObject>

// Plays GNOME's idle monitor (org.gnome.Mutter.IdleMonitor, the core monitor) on the private
// session bus: GetIdletime answers `idleMs`.
class FakeMutterIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    FakeMutterIdleMonitor()
        : m_service(QStringLiteral("fake-mutter-idle"), QStringLiteral("org.gnome.Mutter.IdleMonitor"))
    {
        m_registered = m_service.exportObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), this)
            && m_service.claimName();
    }

    bool isRegistered() const { return m_registered; }

    quint64 idleMs = 0;

public slots:
    qulonglong GetIdletime() const { return idleMs; }

private:
    FakeBusService m_service;
    bool m_registered = false;
};
