#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <vector>

// Owns a well-known name on a connection of its own to the session bus (a private bus under
// dbus-run-session) and exports objects under it, until destroyed. The fakes of the desktop's
// services build on it.
class FakeBusService {
public:
    FakeBusService(const QString& connectionName, const QString& serviceName);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // Exports the object's slots, signals and properties at `path`; answers whether it worked.
    bool exportObject(const QString& path, QObject* object);
    // Takes the well-known name; answers whether it worked.
    bool claimName();
    // Gives the name up (the service leaves the bus; its objects stay exported).
    void releaseName();

    QDBusConnection& bus() { return m_bus; }
    // Emits a D-Bus signal from `path`.
    void emitSignal(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments);

private:
    QString m_connectionName;
    QString m_serviceName;
    QDBusConnection m_bus;
    std::vector<QString> m_paths;
    bool m_named = false;
};
