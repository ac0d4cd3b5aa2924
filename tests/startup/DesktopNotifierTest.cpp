// The desktop notifier against a notification service of our own on a private session bus
// (the test runs under dbus-run-session).
#include "DBusDesktopNotifier.h"
#include "main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Plays org.freedesktop.Notifications on its own connection to the bus.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        calls.append({ appName, summary, body, hints });
        return 40 + uint(calls.size());
    }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);
};

class RecordingListener : public INotificationListener {
public:
    QList<quint32> shown;
    QList<quint32> closed;
    QList<QPair<quint32, QString>> actions;
    void onNotificationShown(quint32 id) override { shown << id; }
    void onNotificationClosed(quint32 id) override { closed << id; }
    void onNotificationAction(quint32 id, const QString& key) override { actions << qMakePair(id, key); }
};

TEST(DesktopNotifierTest, NotificationsGoToTheServiceUnderTheApplicationIdentifier)
{
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications");
    ASSERT_TRUE(serviceBus.isConnected()) << "no session bus: run under dbus-run-session";
    FakeNotificationService service;
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    DBusDesktopNotifier notifier;
    RecordingListener listener;
    notifier.setListener(&listener);
    EXPECT_TRUE(notifier.setup(QString::fromLatin1(kApplicationId), "requireCreate"));

    notifier.show("Coworker online", "Ann is working");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.shown.size() == 1; }, 5000));
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].appName, "Benchly");
    EXPECT_EQ(service.calls[0].summary, "Coworker online");
    EXPECT_EQ(service.calls[0].body, "Ann is working");
    EXPECT_EQ(service.calls[0].hints.value("desktop-entry").toString(), "dev.benchly.Benchly");
    const quint32 id = listener.shown[0];
    EXPECT_EQ(id, 41u);

    // Events of other applications' notifications are not ours.
    emit service.NotificationClosed(7, 2);
    emit service.ActionInvoked(id, "default");
    emit service.NotificationClosed(id, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.closed.size() == 1; }, 5000));
    EXPECT_EQ(listener.closed, QList<quint32>({ id }));
    EXPECT_EQ(listener.actions, (QList<QPair<quint32, QString>>({ { id, "default" } })));

    serviceBus.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("fake-notifications");
}

TEST(DesktopNotifierTest, WithoutAServiceNothingIsShownAndNothingFails)
{
    DBusDesktopNotifier notifier;
    RecordingListener listener;
    notifier.setListener(&listener);
    notifier.setup(QString::fromLatin1(kApplicationId), "requireCreate");
    notifier.show("title", "body");
    QTest::qWait(200);
    EXPECT_TRUE(listener.shown.isEmpty());
}

} // namespace

#include "DesktopNotifierTest.moc"
