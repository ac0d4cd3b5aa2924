// The watch list (stored form after every step, the check after a refresh) and the alerts.
#include "support/FakePlatform.h"
#include "support/TempSettings.h"

#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"

#include <gtest/gtest.h>

namespace {

// Checks Notify from two sides: the list of watched members per team, compared with its JSON text
// in the settings after each change, and the alerts, which fake platform services record. Each
// test begins with a new Notify over its own temporary settings. Watches are added by user and
// team; checkOnline() then compares them with a map of teams, raises alerts for members who are
// online and removes the watches that have fired. To imitate a restart, tests write the stored
// text first and reset the instance afterwards.
User member(const QString& hash, int status = 0, const QString& name = QStringLiteral("Ann"))
{
    User user;
    user.name = name;
    user.hash = hash;
    user.status = static_cast<benchly::StatusCode>(status);
    return user;
}

// The hash is the key used in the stored text; the name is only made to differ from it.
Team team(const QString& hash) { return Team { QStringLiteral("team ") + hash, hash, QStringLiteral("owner") }; }

// A fresh watch list over its own settings file and fake platform.
class NotifyTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so the new instance finds the temporary
    // settings and the fake services in place.
    void SetUp() override { Notify::resetInstance(); }
    // Runs while the settings and the fakes still exist, so no instance is carried over into the
    // next test.
    void TearDown() override { Notify::resetInstance(); }

    // The stored text as a new run would read it from the file.
    QString stored() const { return settings.valueOnDisk(QStringLiteral("notifyCollection")); }

    TempSettings settings;
    FakePlatform fakes;
};

TEST_F(NotifyTest, WatchListStepsAndTheirStoredForm)
{
    struct Step {
        const char* what;
        std::function<void(Notify&)> act;
        QString storedAfter; // a null text: nothing stored yet
        bool watchedU;
    };
    const User u = member("U");
    const User v = member("V");
    // Each step works on the list the previous one left, so their order matters. Watching twice or
    // cancelling an unknown pair changes nothing, removing a member's last team drops the member's
    // key, and an empty list is stored as an empty object.
    const std::vector<Step> steps {
        { "watch U in T1", [&](Notify& n) { n.addNotify(u, team("T1")); }, R"({"U":["T1"]})", true },
        { "watch U in T1 again", [&](Notify& n) { n.addNotify(u, team("T1")); }, R"({"U":["T1"]})", true },
        { "watch U in T2", [&](Notify& n) { n.addNotify(u, team("T2")); }, R"({"U":["T1","T2"]})", true },
        { "watch V in T1", [&](Notify& n) { n.addNotify(v, team("T1")); }, R"({"U":["T1","T2"],"V":["T1"]})", true },
        { "cancel U in T3 (not watched there)", [&](Notify& n) { n.removeNotify("U", "T3"); },
          R"({"U":["T1","T2"],"V":["T1"]})", true },
        { "cancel W (not watched)", [&](Notify& n) { n.removeNotify("W", "T1"); }, R"({"U":["T1","T2"],"V":["T1"]})",
          true },
        { "cancel U in T1", [&](Notify& n) { n.removeNotify("U", "T1"); }, R"({"U":["T2"],"V":["T1"]})", true },
        { "cancel U in T2", [&](Notify& n) { n.removeNotify("U", "T2"); }, R"({"V":["T1"]})", false },
        { "cancel V in T1", [&](Notify& n) { n.removeNotify("V", "T1"); }, "{}", false },
    };
    Notify& notify = Notify::instance();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(notify);
        // Read from the file on disk, so every change must have been written by the time the call
        // returns.
        EXPECT_EQ(stored(), step.storedAfter);
        EXPECT_EQ(notify.isNotify(u), step.watchedU);
    }
}

TEST_F(NotifyTest, ARepeatedWatchStoresNothing)
{
    Notify::instance().addNotify(member("U"), team("T1"));
    // A marker put behind Notify's back. Any save would overwrite it, so finding it afterwards
    // proves that neither call stored anything.
    SettingsApp::setNotifyCollection("sentinel");
    Notify::instance().addNotify(member("U"), team("T1"));
    Notify::instance().removeNotify("U", "T9");
    EXPECT_EQ(SettingsApp::getNotifyCollection(), "sentinel");
}

TEST_F(NotifyTest, TheStoredListIsReadBackInOrder)
{
    // Neither the members nor their teams are in alphabetical order, so a list that sorted its
    // entries would fail here.
    SettingsApp::setNotifyCollection(R"({"B":["T2","T1"],"A":["T3"]})");
    Notify::resetInstance();
    const QList<QPair<QString, QString>> expected { { "B", "T2" }, { "B", "T1" }, { "A", "T3" } };
    EXPECT_EQ(Notify::instance().watchedPairs(), expected);
    EXPECT_EQ(Notify::instance().toJson(), R"({"B":["T2","T1"],"A":["T3"]})");
}

TEST_F(NotifyTest, StoredTextOfAnotherShapeIsAnEmptyListUntilTheNextSave)
{
    // One wrong part spoils the whole text: with "T1" and the number 2 in one list, even the valid
    // "T1" is dropped. The last text lacks its closing brace.
    for (const QString text :
         { "not json", "[]", "null", R"({"U":"T1"})", R"({"U":["T1",2]})", R"({"U":[["T1"]]})", "{\"U\":[\"T1\"]" }) {
        SCOPED_TRACE(text.toStdString());
        SettingsApp::setNotifyCollection(text);
        // The text is read by a new instance, so the reset has to come after the setting.
        Notify::resetInstance();
        EXPECT_TRUE(Notify::instance().watchedPairs().isEmpty());
        // Reading changes nothing; the next change replaces the text.
        EXPECT_EQ(SettingsApp::getNotifyCollection(), text);
        Notify::instance().addNotify(member("U"), team("T1"));
        EXPECT_EQ(stored(), R"({"U":["T1"]})");
    }
}

// The collection after a refresh: team hash -> members.
TeamMap collection(const QList<QPair<QString, QList<User>>>& teams)
{
    TeamMap map;
    for (const auto& [hash, users] : teams)
        map.insert(
            hash,
            std::make_shared<TeamComplex>(team(hash), users, benchly::StatusCode::None, benchly::StatusCode::None));
    return map;
}

TEST_F(NotifyTest, TheCheckAnnouncesOnlineMembersOncePerTeamAndDropsThoseWatches)
{
    Notify& notify = Notify::instance();
    notify.addNotify(member("U"), team("T1"));
    notify.addNotify(member("U"), team("T2"));
    notify.addNotify(member("V"), team("T1"));
    // Watched, but missing from the T1 member list below. That must not count as having left the
    // team for good, so the watch is kept.
    notify.addNotify(member("GONE"), team("T1"));
    notify.addNotify(member("W"), team("LEFT"));

    // U online in both teams (working, then very busy), V paused, GONE no longer listed,
    // the team LEFT no longer in the collection.
    const TeamMap teams = collection({ { "T1", { member("me", 1), member("U", 1, "Ulla"), member("V", 2) } },
                                       { "T2", { member("U", 11, "Ulla") } } });
    notify.checkOnline(teams);

    // One alert for each team in which U is watched and online, so T1 and T2 give two, and the
    // same goes for the boxes and sounds below.
    ASSERT_EQ(fakes.desktopNotifier.shown.size(), 2);
    EXPECT_EQ(fakes.desktopNotifier.shown[0].title, "User Ulla is online");
    EXPECT_EQ(fakes.desktopNotifier.shown[1].title, "User Ulla is online");
    EXPECT_EQ(fakes.alertBox.opened.size(), 2);
    EXPECT_EQ(fakes.soundPlayer.played.size(), 2);
    // The badge is a mark and not a counter: it stays at "1" after two alerts.
    EXPECT_EQ(fakes.badge.label(), "1");
    // U's watches fired, W's team is gone; V (not online) and GONE (not listed) stay.
    EXPECT_EQ(stored(), R"({"V":["T1"],"GONE":["T1"]})");

    // A check that finds nobody online announces nothing and stores nothing.
    SettingsApp::setNotifyCollection("sentinel");
    // U is still online in the same teams, but the watches are gone after the first check, so
    // nothing may be announced again.
    notify.checkOnline(teams);
    EXPECT_EQ(fakes.desktopNotifier.shown.size(), 2);
    EXPECT_EQ(SettingsApp::getNotifyCollection(), "sentinel");
}

TEST_F(NotifyTest, TheCheckTakesTheFirstListedEntryOfAMember)
{
    Notify::instance().addNotify(member("U"), team("T1"));
    // U is listed twice in T1, first with status 3 and then with 1. The first entry decides, so U
    // counts as not online and the watch stays.
    Notify::instance().checkOnline(collection({ { "T1", { member("U", 3), member("U", 1) } } }));
    EXPECT_TRUE(fakes.desktopNotifier.shown.isEmpty());
    EXPECT_TRUE(Notify::instance().isNotify(member("U")));
}

TEST_F(NotifyTest, TheAlertSequenceFollowsTheThreeSwitches)
{
    struct Case {
        bool system, alert, sound;
    };
    // All switches on, then each one off by itself, then all off, so a switch that affected
    // another's alert would be noticed.
    for (const Case c : { Case { true, true, true }, Case { false, true, true }, Case { true, false, true },
                          Case { true, true, false }, Case { false, false, false } }) {
        SCOPED_TRACE(testing::Message() << "system " << c.system << " alert " << c.alert << " sound " << c.sound);
        // New fakes for each case, so their counts start at zero.
        FakePlatform platform;
        SettingsApp::setNotifyTypeSystem(c.system);
        SettingsApp::setNotifyTypeAlert(c.alert);
        SettingsApp::setNotifyTypeSound(c.sound);
        Notify::instance().notifyMeWhenCoworkerOnline(member("U", 1, "Ulla"));
        EXPECT_EQ(platform.desktopNotifier.shown.size(), c.system ? 1 : 0);
        EXPECT_EQ(platform.alertBox.opened.size(), c.alert ? 1 : 0);
        EXPECT_EQ(platform.soundPlayer.played, c.sound ? QStringList { ":/assets/audio/notify2.wav" } : QStringList {});
        // The badge always shows "1", and only once.
        EXPECT_EQ(platform.badge.labels, QStringList { "1" });
    }
}

TEST_F(NotifyTest, TheAlertsTellTheNameAsWrittenAndClearTheBadge)
{
    Notify& notify = Notify::instance();
    notify.notifyMeWhenCoworkerOnline(member("U", 1, "<b>x</b>"));
    ASSERT_EQ(fakes.desktopNotifier.shown.size(), 1);
    EXPECT_EQ(fakes.desktopNotifier.shown[0].title, "User <b>x</b> is online");
    EXPECT_EQ(fakes.desktopNotifier.shown[0].body, "");
    ASSERT_EQ(fakes.alertBox.opened.size(), 1);
    EXPECT_EQ(fakes.alertBox.opened[0].title, "User <b>x</b> is online");
    EXPECT_EQ(fakes.alertBox.opened[0].text, "");
    EXPECT_EQ(fakes.badge.label(), "1");

    // Closing the alert box takes the mark off the badge again.
    fakes.alertBox.close(0);
    EXPECT_EQ(fakes.badge.label(), "");

    for (const NotificationEvent event : { NotificationEvent::Shown, NotificationEvent::Closed,
                                           NotificationEvent::Clicked, NotificationEvent::Action }) {
        // Sets the badge again before each event; otherwise it would still be empty from the
        // previous round and the check would prove nothing.
        notify.notifyMeIcon(true);
        fakes.desktopNotifier.fire(0, event, "x");
        EXPECT_EQ(fakes.badge.label(), "") << int(event);
    }
}

TEST_F(NotifyTest, AnEmptyNameLeavesTwoSpacesInTheTitle)
{
    // The name goes between two fixed spaces and is not replaced when empty, unlike on the avatar,
    // which then shows "Noname".
    EXPECT_EQ(Notify::onlineTitle(member("U", 1, "")), "User  is online");
}

TEST_F(NotifyTest, WithoutBadgeSoundOrAlertServicesTheAlertsDoNothing)
{
    PlatformRegistrar services = fakes.registrar();
    // The switches are left at their defaults, which the tests above show to be on, so Notify does
    // reach the three absent services. It must pass over them without a crash report and still
    // show the desktop notification.
    services.alertBox = nullptr;
    services.soundPlayer = nullptr;
    services.badge = nullptr;
    Platform::install(services);
    Notify::instance().notifyMeWhenCoworkerOnline(member("U", 1));
    EXPECT_EQ(fakes.desktopNotifier.shown.size(), 1);
    EXPECT_TRUE(fakes.crashReporter.reports.isEmpty());
}

} // namespace
