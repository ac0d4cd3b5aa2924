/*
 * Turns a label into one D-Bus signal on each setLabel() call, with nothing remembered between
 * calls. It returns early without a bus connection or a desktop entry name.
 */
#include "UnityLauncherBadge.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

UnityLauncherBadge::UnityLauncherBadge(QDBusConnection bus, QString desktopEntry)
    : m_bus(std::move(bus))
    , m_desktopEntry(std::move(desktopEntry))
{ }

void UnityLauncherBadge::setLabel(const QString& label)
{
    if (!m_bus.isConnected())
        return;
    const QString entry = m_desktopEntry.isEmpty() ? QGuiApplication::desktopFileName() : m_desktopEntry;
    if (entry.isEmpty())
        return;
    QVariantMap properties;
    if (label.isEmpty()) {
        // Only the visibility is sent; no count goes with it.
        properties.insert(QStringLiteral("count-visible"), false);
    } else {
        bool number = false;
        const qint64 count = label.toLongLong(&number);
        // "7" gives count 7, while "!" does not parse and gives 1.
        properties.insert(QStringLiteral("count"), number ? count : qint64(1));
        properties.insert(QStringLiteral("count-visible"), true);
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QStringLiteral("application://%1.desktop").arg(entry) << properties;
    // A signal has no reply, so this does not wait.
    m_bus.send(signal);
}
