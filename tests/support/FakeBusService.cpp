/*
 * Holds one named connection to the session bus and remembers what it has put there: the exported
 * paths and whether the service name is held. The destructor works from that record, giving up the
 * name first, then the objects, then the connection.
 */
#include "FakeBusService.h"

#include <QDBusMessage>

FakeBusService::FakeBusService(const QString& connectionName, const QString& serviceName)
    : m_connectionName(connectionName)
    , m_serviceName(serviceName)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{ }

FakeBusService::~FakeBusService()
{
    releaseName();
    for (const QString& path : m_paths)
        m_bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeBusService::exportObject(const QString& path, QObject* object)
{
    // A path is remembered only once its export has worked, so the destructor unregisters nothing
    // that was refused.
    if (!m_bus.isConnected()
        || !m_bus.registerObject(path, object,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                     | QDBusConnection::ExportAllProperties))
        return false;
    m_paths.push_back(path);
    return true;
}

bool FakeBusService::claimName()
{
    m_named = m_bus.isConnected() && m_bus.registerService(m_serviceName);
    return m_named;
}

void FakeBusService::releaseName()
{
    // A second release, or one without a successful claim, does nothing; claimName() can take the
    // name again afterwards.
    if (m_named)
        m_bus.unregisterService(m_serviceName);
    m_named = false;
}

void FakeBusService::emitSignal(const QString& path, const QString& interface, const QString& name,
                                const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    m_bus.send(message);
}
