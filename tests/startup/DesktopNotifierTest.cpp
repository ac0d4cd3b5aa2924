// The desktop notifier against a notification service of our own on a private session bus
// (the test runs under dbus-run-session).
#include "platform/qt/DBusDesktopNotifier.h"
#include "gui/main.h"
#include "support/FakeNotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The events one notification's handler heard, as "shown", "closed", "clicked", "action:key".
struct RecordingHandler {
    QStringList events;
    NotificationHandler handler()
    {
        return [this](NotificationEvent event, const QString& key) {
            switch (event) {
            case NotificationEvent::Shown: events << "shown"; break;
            case NotificationEvent::Closed: events << "closed"; break;
            case NotificationEvent::Clicked: events << "clicked"; break;
            case NotificationEvent::Action: events << "action:" + key; break;
            }
        };
    }
};

// The notification service of the test on its own connection to the private bus.
class NotificationServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.isRegistered()) << "no session bus: run under dbus-run-session"; }

    FakeNotificationService service;
};

TEST_F(NotificationServiceFixture, NotificationsGoToTheServiceUnderTheApplicationIdentifier)
{
    DBusDesktopNotifier notifier;
    EXPECT_TRUE(notifier.setup(QString::fromLatin1(kApplicationId), "requireCreate"));
    RecordingHandler heard;
    notifier.show("Coworker online", "Ann is working", heard.handler());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.events.isEmpty(); }, 5000));
    EXPECT_EQ(heard.events, QStringList { "shown" });
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].appName, "Benchly");
    EXPECT_EQ(service.calls[0].summary, "Coworker online");
    EXPECT_EQ(service.calls[0].body, "Ann is working");
    EXPECT_EQ(service.calls[0].hints.value("desktop-entry").toString(), "dev.benchly.Benchly");
    // A click on the notification comes back as the action "default".
    EXPECT_TRUE(service.calls[0].actions.contains("default"));
}

TEST_F(NotificationServiceFixture, EachNotificationHearsOnlyItsOwnEvents)
{
    DBusDesktopNotifier notifier;
    notifier.setup(QString::fromLatin1(kApplicationId), "requireCreate");
    RecordingHandler first;
    RecordingHandler second;
    notifier.show("first", QString(), first.handler());
    notifier.show("second", QString(), second.handler());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.events.size() == 1 && second.events.size() == 1; }, 5000));
    const uint firstId = 41;
    const uint secondId = 42;

    emit service.NotificationClosed(7, 2); // another application's notification
    emit service.ActionInvoked(firstId, "default");
    emit service.ActionInvoked(firstId, "reply");
    emit service.NotificationClosed(firstId, 2);
    // Events after the close belong to nobody any more.
    emit service.ActionInvoked(firstId, "default");
    emit service.ActionInvoked(secondId, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.events.size() == 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(first.events, (QStringList { "shown", "clicked", "action:reply", "closed" }));
    EXPECT_EQ(second.events, (QStringList { "shown", "clicked" }));
    EXPECT_EQ(notifier.openCount(), 1);
}

TEST(DesktopNotifierTest, WithoutAServiceNothingIsShownAndNothingFails)
{
    DBusDesktopNotifier notifier;
    notifier.setup(QString::fromLatin1(kApplicationId), "requireCreate");
    RecordingHandler heard;
    notifier.show("title", "body", heard.handler());
    QTest::qWait(200);
    EXPECT_TRUE(heard.events.isEmpty());
}

} // namespace
