// The alerts on the desktop's real services, on a private session bus: the notifier's events
// clear the badge through Notify, and the badge goes out as the LauncherEntry signal.
#include "platform/qt/DBusDesktopNotifier.h"
#include "platform/qt/UnityLauncherBadge.h"
#include "support/FakeBadge.h"
#include "support/FakeNotificationService.h"
#include "support/FakePlatform.h"
#include "support/TempSettings.h"

#include "core/models/Notify.h"

#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

namespace {

User member(const QString& name)
{
    User user;
    user.name = name;
    user.hash = name + "-hash";
    user.status = benchly::StatusCode::Working;
    return user;
}

TEST(AlertsDBusTest, EachEventOfTheAlertNotificationClearsTheBadgeAndNoOtherDoes)
{
    FakeNotificationService service;
    ASSERT_TRUE(service.isRegistered()) << "no session bus: run under dbus-run-session";
    TempSettings settings;
    FakePlatform fakes;
    DBusDesktopNotifier notifier;
    notifier.setup("dev.benchly.Benchly", "requireCreate");
    PlatformRegistrar services = fakes.registrar();
    // Only the notifier is real; the badge stays the fake one, whose label the checks below read.
    services.desktopNotifier = &notifier;
    Platform::install(services);
    Notify::resetInstance();
    Notify& notify = Notify::instance();

    // One alert notification per event; ids 41, 42, 43, 44.
    for (const QString name : { "Ann", "Bob", "Cid", "Dan" })
        notify.notifyMeSystem(member(name));
    // The events below name notifications by id, so all four must be open before the first is
    // sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.openCount() == 4; }, 5000));
    ASSERT_EQ(service.calls.size(), 4);
    EXPECT_EQ(service.calls[0].summary, "User Ann is online");
    EXPECT_EQ(service.calls[0].body, "");
    // "shown" has cleared the badge already; each of the other events must clear it again.
    const auto expectCleared = [&](const char* what, auto&& emitEvent) {
        // Puts the label back to "1", as an empty label left from before would let the final check
        // pass without any event.
        notify.notifyMeIcon(true);
        // Events of notifications that are not ours change nothing.
        emit service.NotificationClosed(7, 1);
        emit service.ActionInvoked(8, "default");
        // The signals arrive through the event loop, so a wrong reaction needs time to show;
        // checked at once, the label would be "1" either way.
        QTest::qWait(50);
        EXPECT_EQ(fakes.badge.label(), "1") << what;
        emitEvent();
        EXPECT_TRUE(QTest::qWaitFor([&] { return fakes.badge.label().isEmpty(); }, 5000)) << what;
    };
    // Each event goes to a different id, so it meets a notification that no earlier event has
    // touched.
    expectCleared("closed", [&] { emit service.NotificationClosed(41, 2); });
    expectCleared("clicked", [&] { emit service.ActionInvoked(42, "default"); });
    expectCleared("action", [&] { emit service.ActionInvoked(43, "open"); });
    // A closed notification's late events belong to nobody.
    notify.notifyMeIcon(true);
    // 41 was closed above. The same event on the open 42 cleared the badge, so here only the
    // closing makes the difference.
    emit service.ActionInvoked(41, "default");
    QTest::qWait(50);
    EXPECT_EQ(fakes.badge.label(), "1");

    // The notifier and the fakes are locals of this test, so the singleton is dropped while they
    // still exist.
    Notify::resetInstance();
}

// Listens for the LauncherEntry signal on its own connection.
class LauncherEntryListener : public QObject {
    Q_OBJECT
public:
    explicit LauncherEntryListener(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        // An empty service and path match any sender and any object. The slot's parameter types
        // must fit the signal's arguments, a string and a map of variants, for it to be called.
        connected = m_bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", this,
                                  SLOT(onUpdate(QString, QVariantMap)));
    }
    bool connected = false;
    QList<QPair<QString, QVariantMap>> updates;

public slots:
    void onUpdate(const QString& appUri, const QVariantMap& properties) { updates.append({ appUri, properties }); }

private:
    QDBusConnection m_bus;
};

TEST(AlertsDBusTest, TheBadgeIsTheLauncherEntrySignal)
{
    // A named connection apart from sessionBus(), which the badge sends on, so the signal has to
    // cross the bus to be seen.
    QDBusConnection listenerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "launcher-listener");
    ASSERT_TRUE(listenerBus.isConnected()) << "no session bus: run under dbus-run-session";
    LauncherEntryListener listener(listenerBus);
    ASSERT_TRUE(listener.connected);

    UnityLauncherBadge badge(QDBusConnection::sessionBus(), "dev.benchly.Benchly");
    badge.setLabel("1");
    badge.setLabel("");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.size() == 2; }, 5000));
    EXPECT_EQ(listener.updates[0].first, "application://dev.benchly.Benchly.desktop");
    EXPECT_EQ(listener.updates[0].second.value("count").toLongLong(), 1);
    // toLongLong() would convert a 32-bit int as well, so the type is checked by itself: a
    // qlonglong travels as a 64-bit D-Bus integer.
    EXPECT_EQ(listener.updates[0].second.value("count").metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(listener.updates[0].second.value("count-visible"), QVariant(true));
    EXPECT_EQ(listener.updates[1].first, "application://dev.benchly.Benchly.desktop");
    // An empty label is sent as a hidden count, not as silence, so the listener gets a second
    // update.
    EXPECT_EQ(listener.updates[1].second.value("count-visible"), QVariant(false));
    // Frees only the name; the connection closes once listenerBus and the listener's copy are gone
    // too.
    QDBusConnection::disconnectFromBus("launcher-listener");
}

} // namespace

#include "AlertsDBusTest.moc"
