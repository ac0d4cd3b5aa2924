// The general page: every control bound to its setting, the enabling rules, the Telegram chat id,
// "Start at login" and "Delete local data".
#include "SettingFixture.h"

#include "support/TlsTestServer.h"

#include "core/desktop/Autostart.h"
#include "core/desktop/ProcessExit.h"
#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "gui/screens/SettingGeneralPage.h"
#include "gui/widgets/ConfirmDialog.h"
#include "gui/widgets/ToggleSwitch.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <functional>

namespace {

// Builds the page over the base fixture's logger, with XDG_CONFIG_HOME pointing to a temporary
// folder so that the autostart entry is written there and not in the user's own configuration. The
// API server is started only by the tests that call serveTelegram.
class SettingGeneralPageTest : public SettingFixture {
protected:
    void SetUp() override
    {
        SettingFixture::SetUp();
        ASSERT_TRUE(configHome.isValid());
        previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        // Comes last, since the page needs the logger from the base set-up and should already find
        // the temporary configuration folder.
        page = std::make_unique<SettingGeneralPage>(*logger);
    }
    void TearDown() override
    {
        // The page was given the logger by reference, so it goes before the base class drops the
        // logger.
        page.reset();
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
        SettingFixture::TearDown();
    }

    // A missing widget is reported by name with EXPECT, because ASSERT cannot be used in a
    // function that returns a value; the caller still gets the null pointer.
    template <class T = QWidget> T* find(const char* name) const
    {
        T* widget = page->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Serves PUT /api/user/telegram with `status`.
    void serveTelegram(int status)
    {
        // The handler reads this at each request, so a test can change the answer later without
        // setting up the server again. It is atomic because the handler runs on the server's
        // thread.
        telegramStatus = status;
        server.http().Put(".*", [this](const httplib::Request&, httplib::Response& res) {
            res.status = telegramStatus.load();
            res.set_content(res.status == 200 ? "{}" : "{\"error\":\"no such chat\"}", "application/json");
        });
        server.start();
        server.useForApi();
    }

    void saveTelegramId()
    {
        // The spy is set up before the click so that a signal sent during the click is counted
        // too. wait() only notices later signals, hence the look at count() first.
        QSignalSpy saved(page.get(), &SettingGeneralPage::telegramSaved);
        find<QToolButton>("telegramSaveButton")->click();
        ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
    }

    void typeTelegramId(const QString& text)
    {
        auto* field = find<QLineEdit>("telegramIdField");
        // With the old text selected, the first key typed replaces it. Empty text has no key to
        // type, so Backspace removes the selection instead.
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    QTemporaryDir configHome;
    QByteArray previousConfigHome;
    std::unique_ptr<SettingGeneralPage> page;
    TlsTestServer server;
    std::atomic<int> telegramStatus { 200 };
};

// Ties a control's object name to the getter of the setting it writes, so one loop can check them
// all.
struct SwitchCase {
    const char* objectName;
    std::function<bool()> stored;
};

TEST_F(SettingGeneralPageTest, EverySwitchWritesItsKeyAndShowsTheStoredValueAgain)
{
    const SwitchCase cases[] = {
        { "isAvatarSizeSwitch", &SettingsApp::getIsAvatarSize },
        { "isUsernameSizeSwitch", &SettingsApp::getIsUsernameSize },
        { "isUsernameTwoLinesSwitch", &SettingsApp::getIsUsernameTwoLines },
        { "isWindowTransparencySwitch", &SettingsApp::getIsWindowTransparency },
        { "isAlwaysOnTopSwitch", &SettingsApp::getIsAlwaysOnTop },
        { "isSyncTimerButtonSwitch", &SettingsApp::getIsSyncTimerButton },
        { "isAdministratorModeSwitch", &SettingsApp::getIsAdministratorMode },
        { "isPauseOnLockSwitch", &SettingsApp::getIsPauseOnLock },
        { "isAskAfterIdleSwitch", &SettingsApp::getIsAskAfterIdle },
        { "isTelegramNotifySwitch", &SettingsApp::getIsTelegramNotify },
        { "isShowStatsAverageSwitch", &SettingsApp::getIsShowStatsAverage },
        { "isShowStatsMedianSwitch", &SettingsApp::getIsShowStatsMedian },
        { "isShowStatsAverageTruncatedSwitch", &SettingsApp::getIsShowStatsAverageTruncated },
        { "notifySystemButton", &SettingsApp::getNotifyTypeSystem },
        { "notifyAlertButton", &SettingsApp::getNotifyTypeAlert },
        { "notifySoundButton", &SettingsApp::getNotifyTypeSound },
    };
    // Each control is clicked twice and ends at the value it started with, so no case depends on
    // the defaults or on the cases before it.
    for (const SwitchCase& c : cases) {
        auto* control = find<QAbstractButton>(c.objectName);
        const bool before = c.stored();
        EXPECT_EQ(control->isChecked(), before) << c.objectName;
        control->click();
        EXPECT_EQ(c.stored(), !before) << c.objectName;
        EXPECT_EQ(control->isChecked(), !before) << c.objectName;
        // A new page shows the stored value too.
        SettingGeneralPage again(*logger);
        EXPECT_EQ(again.findChild<QAbstractButton*>(QLatin1String(c.objectName))->isChecked(), !before) << c.objectName;
        control->click();
        EXPECT_EQ(c.stored(), before) << c.objectName;
    }
    // The second click put the value back to false, which a missing key would give as well; only
    // the contains check below shows that the key was written.
    EXPECT_EQ(QSettings(settings.filePath(), QSettings::IniFormat).value(QStringLiteral("isUsernameTwoLines")).toBool(),
              false);
    EXPECT_TRUE(QSettings(settings.filePath(), QSettings::IniFormat).contains(QStringLiteral("isUsernameTwoLines")))
        << "the switch wrote its key through";
}

TEST_F(SettingGeneralPageTest, SlidersFollowTheirSwitchesAndSwitchingOffPutsTheDefaultsBack)
{
    auto* avatarSwitch = find<ToggleSwitch>("isAvatarSizeSwitch");
    auto* avatar = find<QSlider>("avatarSizeSlider");
    // The avatar switch starts off, so its slider shows the default 38 but cannot be moved by the
    // user.
    EXPECT_FALSE(avatar->isEnabled());
    EXPECT_EQ(avatar->value(), 38);
    EXPECT_EQ(find<QLabel>("avatarSizeSliderLabel")->text(), QStringLiteral("38"));

    avatarSwitch->click();
    EXPECT_TRUE(avatar->isEnabled());
    EXPECT_EQ(avatar->value(), 38);
    avatar->setValue(55);
    EXPECT_EQ(SettingsApp::getAvatarSize(), 55);
    EXPECT_EQ(find<QLabel>("avatarSizeSliderLabel")->text(), QStringLiteral("55"));
    // Switching off discards the 55 both in the settings and on the slider.
    avatarSwitch->click();
    EXPECT_EQ(SettingsApp::getAvatarSize(), 38);
    EXPECT_EQ(avatar->value(), 38);
    EXPECT_FALSE(avatar->isEnabled());

    auto* username = find<QSlider>("usernameSizeSlider");
    EXPECT_EQ(username->minimum(), 1);
    EXPECT_EQ(username->maximum(), 3);
    find<ToggleSwitch>("isUsernameSizeSwitch")->click();
    // Both ends of the range, neither equal to the default 2, so each step is a real change of the
    // slider.
    for (int value : { 1, 3 }) {
        username->setValue(value);
        EXPECT_EQ(SettingsApp::getUsernameSize(), value);
        EXPECT_EQ(find<QLabel>("usernameSizeSliderLabel")->text(), QString::number(value));
    }
    find<ToggleSwitch>("isUsernameSizeSwitch")->click();
    EXPECT_EQ(SettingsApp::getUsernameSize(), 2);
    EXPECT_EQ(username->value(), 2);

    auto* transparency = find<QSlider>("windowTransparencySlider");
    // Unlike the size switches this one starts on, so the click further down turns it off.
    EXPECT_TRUE(transparency->isEnabled());
    EXPECT_EQ(transparency->value(), 30);
    EXPECT_EQ(transparency->maximum(), 100);
    transparency->setValue(75);
    EXPECT_EQ(SettingsApp::getWindowTransparency(), 75);
    find<ToggleSwitch>("isWindowTransparencySwitch")->click();
    EXPECT_FALSE(transparency->isEnabled());
    EXPECT_EQ(SettingsApp::getWindowTransparency(), 75) << "only the two size switches put a value back";
}

TEST_F(SettingGeneralPageTest, AwaySettingsStartAsTheirDefaultsAndTheIdleSliderFollowsItsSwitch)
{
    EXPECT_TRUE(find<ToggleSwitch>("isPauseOnLockSwitch")->isChecked());
    EXPECT_TRUE(find<ToggleSwitch>("isPauseOnLockSwitch")->isEnabled());
    auto* askSwitch = find<ToggleSwitch>("isAskAfterIdleSwitch");
    EXPECT_FALSE(askSwitch->isChecked());
    auto* minutes = find<QSlider>("idleMinutesSlider");
    EXPECT_EQ(minutes->minimum(), 5);
    EXPECT_EQ(minutes->maximum(), 60);
    // 15 is the default, inside the allowed range of 5 to 60.
    EXPECT_EQ(minutes->value(), 15);
    EXPECT_EQ(find<QLabel>("idleMinutesSliderLabel")->text(), QStringLiteral("15"));
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_EQ(minutes->accessibleName(), QStringLiteral("Idle minutes"));

    askSwitch->click();
    EXPECT_TRUE(minutes->isEnabled());
    // Both ends of the range and a value between them. The loop ends on 60, the value expected to
    // remain after the switch goes off.
    for (const int value : { 5, 42, 60 }) {
        minutes->setValue(value);
        EXPECT_EQ(SettingsApp::getIdleMinutes(), value);
        EXPECT_EQ(find<QLabel>("idleMinutesSliderLabel")->text(), QString::number(value));
    }
    askSwitch->click();
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_EQ(SettingsApp::getIdleMinutes(), 60) << "the chosen minutes stay for the next time";
    // The reason for a disabled switch is shown as a tool tip, so with both sources present there
    // must be none.
    for (const char* name : { "isPauseOnLockSwitch", "isAskAfterIdleSwitch" })
        EXPECT_EQ(find<QWidget>(name)->toolTip(), QString()) << name;
}

// Where the system reports no locks or no idle time, the switch cannot be used and says why,
// on the switch and on its row; the stored values stay as they are.
TEST_F(SettingGeneralPageTest, AwaySwitchesAreDisabledWithTheReasonWhereTheSystemCannotServeThem)
{
    // One state of the system: whether an away monitor is registered at all, and which of the two
    // sources it reports.
    struct Case {
        const char* name;
        bool registered;
        bool lock;
        bool idle;
    };
    const Case cases[] = {
        { "no lock source", true, false, true },
        { "no idle source", true, true, false },
        { "neither", true, false, false },
        { "no away monitor at all", false, false, false },
    };
    // The idle slider also needs its switch on. With that settled beforehand, whether it is
    // enabled depends on the idle source alone.
    ASSERT_TRUE(SettingsApp::setIsAskAfterIdle(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.awayMonitor.setSources(c.lock, c.idle);
        // A local set of services, so taking the monitor out affects just this round's install.
        PlatformRegistrar services = platform.registrar();
        if (!c.registered)
            services.awayMonitor = nullptr;
        Platform::install(services);
        // Made after the install, so that it is built against this round's sources; the fixture's
        // own page is not looked at here.
        SettingGeneralPage shown(*logger);
        auto* pause = shown.findChild<ToggleSwitch*>(QStringLiteral("isPauseOnLockSwitch"));
        auto* ask = shown.findChild<ToggleSwitch*>(QStringLiteral("isAskAfterIdleSwitch"));
        auto* minutes = shown.findChild<QSlider*>(QStringLiteral("idleMinutesSlider"));
        EXPECT_EQ(pause->isEnabled(), c.lock);
        EXPECT_EQ(pause->toolTip(), c.lock ? QString() : SettingGeneralPage::noLockSourceText());
        // The parent is the row, which carries the same reason as the switch.
        EXPECT_EQ(pause->parentWidget()->toolTip(), pause->toolTip());
        EXPECT_EQ(ask->isEnabled(), c.idle);
        EXPECT_EQ(minutes->isEnabled(), c.idle);
        EXPECT_EQ(ask->toolTip(), c.idle ? QString() : SettingGeneralPage::noIdleSourceText());
        EXPECT_EQ(minutes->toolTip(), ask->toolTip());
        // Being disabled must not look like being off: both stay checked in every round, as
        // stored.
        EXPECT_TRUE(pause->isChecked());
        EXPECT_TRUE(ask->isChecked());
    }
    // Puts the complete services back for whatever runs after the loop.
    Platform::install(platform.registrar());
}

TEST_F(SettingGeneralPageTest, SizeChangesReachTheSizeRulesAtOnce)
{
    // This read matters for what follows: it puts 38 into the cached sizes, so 60 can show up
    // below only when the page clears them.
    EXPECT_EQ(Sizer::getAvatarSize(), 38);
    find<ToggleSwitch>("isAvatarSizeSwitch")->click();
    find<QSlider>("avatarSizeSlider")->setValue(60);
    EXPECT_EQ(Sizer::getAvatarSize(), 60) << "the cached sizes were cleared";
    find<ToggleSwitch>("isAvatarSizeSwitch")->click();
    EXPECT_EQ(Sizer::getAvatarSize(), 38);
}

TEST_F(SettingGeneralPageTest, TestButtonRunsTheChosenAlertsAndAlwaysTheBadge)
{
    // Starts from a new Notify, so nothing from an earlier test counts here.
    Notify::resetInstance();
    User me;
    me.name = QStringLiteral("Me");
    me.hash = QStringLiteral("me-hash");
    SettingsApp::setCurrentUser(me);
    auto* test = find<QPushButton>("notifyTestButton");
    // All three alert types start switched on, so one click gives one of each, and the badge.
    test->click();
    EXPECT_EQ(platform.desktopNotifier.shown.size(), 1);
    EXPECT_EQ(platform.alertBox.opened.size(), 1);
    EXPECT_EQ(platform.soundPlayer.played.size(), 1);
    EXPECT_FALSE(platform.badge.label().isEmpty());

    for (const char* type : { "notifySystemButton", "notifyAlertButton", "notifySoundButton" })
        find<QPushButton>(type)->click();
    // Empties the recorded labels, so a badge found afterwards can only come from the second
    // click.
    platform.badge.labels.clear();
    test->click();
    // The fakes count over both clicks: still 1 means that the second click added nothing.
    EXPECT_EQ(platform.desktopNotifier.shown.size(), 1);
    EXPECT_EQ(platform.alertBox.opened.size(), 1);
    EXPECT_EQ(platform.soundPlayer.played.size(), 1);
    EXPECT_FALSE(platform.badge.label().isEmpty()) << "with every type off only the badge is set";
}

TEST_F(SettingGeneralPageTest, AlwaysOnTopIsAppliedToTheWindowAtOnce)
{
    auto* onTop = find<ToggleSwitch>("isAlwaysOnTopSwitch");
    // Set by hand to match the stored setting, which starts on. Otherwise the first click, which
    // turns it off, would have nothing to change in the window.
    platform.windowManager.alwaysOnTop = true;
    onTop->click();
    EXPECT_FALSE(SettingsApp::getIsAlwaysOnTop());
    EXPECT_FALSE(platform.windowManager.alwaysOnTop);
    onTop->click();
    EXPECT_TRUE(platform.windowManager.alwaysOnTop);
}

// Walks through the four states of the element at the end of the field: None with notify off and
// no id, Missing with notify on and no id, Save while the text differs from the stored id, and
// Check once they agree.
TEST_F(SettingGeneralPageTest, ChatIdEndElementFollowsWhatIsTypedAndStored)
{
    using End = SettingGeneralPage::TelegramEnd;
    EXPECT_EQ(page->_getIconInputTelegramId(), End::None);
    find<ToggleSwitch>("isTelegramNotifySwitch")->click();
    EXPECT_EQ(page->_getIconInputTelegramId(), End::Missing);
    // isHidden reads the widget's own flag. The test does not show the page, so isVisible could
    // not tell the elements apart.
    EXPECT_FALSE(find<QLabel>("telegramMissing")->isHidden());
    EXPECT_EQ(find<QLabel>("telegramMissing")->toolTip(),
              QStringLiteral("Need the telegram chat id for notifications"));

    typeTelegramId(QStringLiteral("4242"));
    EXPECT_EQ(page->_getIconInputTelegramId(), End::Save);
    EXPECT_FALSE(find<QToolButton>("telegramSaveButton")->isHidden());
    EXPECT_EQ(find<QToolButton>("telegramSaveButton")->toolTip(), QStringLiteral("Click to save change"));
    // Back to the stored value: no save button, no request.
    typeTelegramId(QString());
    EXPECT_EQ(page->_getIconInputTelegramId(), End::Missing);

    serveTelegram(200);
    typeTelegramId(QStringLiteral("4242"));
    saveTelegramId();
    EXPECT_EQ(SettingsApp::getTelegramId(), QStringLiteral("4242"));
    EXPECT_EQ(page->_getIconInputTelegramId(), End::Check);
    EXPECT_FALSE(find<QLabel>("telegramCheck")->isHidden());
    EXPECT_TRUE(find<QToolButton>("telegramSaveButton")->isHidden());
    // Exactly one request for the whole walk so far: typing the id and clearing it again sent
    // nothing.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.lastRequest().body.find("4242"), std::string::npos);

    // A page opened with a stored id shows it with the check.
    SettingGeneralPage again(*logger);
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("telegramIdField"))->text(), QStringLiteral("4242"));
    EXPECT_EQ(again._getIconInputTelegramId(), End::Check);

    // Clearing and saving stores the empty id; with notify on the red circle returns.
    typeTelegramId(QString());
    // The empty text differs from the stored 4242, so it counts as a change and can be saved like
    // any other.
    saveTelegramId();
    EXPECT_EQ(SettingsApp::getTelegramId(), QString());
    EXPECT_EQ(page->_getIconInputTelegramId(), End::Missing);
}

// A refused save leaves the typed id in the field and the stored one untouched, so the user can
// press save again without typing.
TEST_F(SettingGeneralPageTest, FailedChatIdSaveShowsTheErrorUntilTheNextAttempt)
{
    serveTelegram(500);
    typeTelegramId(QStringLiteral("777"));
    saveTelegramId();
    EXPECT_EQ(SettingsApp::getTelegramId(), QString()) << "the stored id stays as it was";
    auto* error = find<QLabel>("telegramError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Error: "))) << qPrintable(error->text());
    // The message may carry text from the server, and plain text keeps the label from reading it
    // as markup.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->_getIconInputTelegramId(), SettingGeneralPage::TelegramEnd::Save);

    // The same server now accepts, so the second save sends the 777 still in the field.
    telegramStatus = 200;
    saveTelegramId();
    EXPECT_TRUE(page->telegramError().isEmpty());
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(SettingsApp::getTelegramId(), QStringLiteral("777"));
}

TEST_F(SettingGeneralPageTest, TelegramBotButtonIsDisabledWhileNoBotIsBuiltIn)
{
    auto* bot = find<QToolButton>("telegramBotButton");
    EXPECT_FALSE(bot->isEnabled());
    EXPECT_TRUE(bot->toolTip().contains(QStringLiteral("No Telegram bot"))) << qPrintable(bot->toolTip());
}

TEST_F(SettingGeneralPageTest, HelpButtonsOpenTheManualOnTheServer)
{
    // The four buttons share one object name, so they are told apart only by the manual section
    // each one opens.
    const auto helps = page->findChildren<QToolButton*>(QStringLiteral("helpButton"));
    ASSERT_EQ(helps.size(), 4);
    for (QToolButton* help : helps) {
        EXPECT_EQ(help->toolTip(), QStringLiteral("Open help"));
        help->click();
    }
    ASSERT_EQ(platform.urlOpener.opened.size(), 4);
    QStringList fragments;
    for (const QUrl& url : platform.urlOpener.opened) {
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.path(), QStringLiteral("/manual"));
        fragments << url.fragment();
    }
    // Compared as an ordered list: a button that opens another section's help fails even when all
    // four fragments occur.
    EXPECT_EQ(fragments,
              (QStringList { QStringLiteral("setting_buttons"), QStringLiteral("setting_away"),
                             QStringLiteral("setting_notifications"), QStringLiteral("setting_stats") }));
}

TEST_F(SettingGeneralPageTest, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
    // Lies below the temporary XDG_CONFIG_HOME from the set-up, which starts empty, so the switch
    // must first show off.
    const QString entry = configHome.filePath(QStringLiteral("autostart/dev.benchly.Benchly.desktop"));
    auto* startAtLogin = find<ToggleSwitch>("startAtLoginSwitch");
    EXPECT_FALSE(startAtLogin->isChecked());
    startAtLogin->click();
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(startAtLogin->isChecked());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The path stands in double quotes, so a folder name with spaces stays one argument.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + u'"'));
    startAtLogin->click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(startAtLogin->isChecked());
}

TEST(AutostartEntry, QuotesTheProgramPathForTheExecKey)
{
    const QString text = Autostart::desktopEntry(QStringLiteral("/opt/my \"apps\"/$HOME/50%/bench\\ly"));
    // Two layers of escaping show here. Quoting for Exec puts a backslash before a quote, a dollar
    // sign or a backslash, and the string rules of the file then double every backslash. So a
    // quote ends up behind two backslashes, and the single backslash in bench\ly becomes four. A
    // percent sign is doubled because a single one starts a field code.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/my \\\\\"apps\\\\\"/\\\\$HOME/50%%/bench\\\\\\\\ly\"\n")))
        << qPrintable(text);
}

TEST_F(SettingGeneralPageTest, DeleteLocalDataIsOfferedInAdministratorModeAndEmptiesEverything)
{
    auto* remove = find<QPushButton>("deleteLocalDataButton");
    EXPECT_TRUE(remove->isHidden());
    find<ToggleSwitch>("isAdministratorModeSwitch")->click();
    EXPECT_FALSE(remove->isHidden());

    // Two teams with entries, so the deletion has more than one team's log to clear.
    write(team("alpha"), { { 1, "2024-03-05 09:00" }, { 2, "2024-03-05 12:00" } });
    write(team("beta"), { { 1, "2024-03-06 09:00" } });
    SettingsApp::setTelegramId(QStringLiteral("1"));
    ASSERT_FALSE(boxFiles().isEmpty());

    // The dialog shows its text once, with no title repeating its first words; "No" changes nothing.
    remove->click();
    // The click returns while the dialog is still open, so the test can find it as a child of the
    // page and press its buttons.
    auto* dialog = page->findChild<ConfirmDialog*>(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle")), nullptr);
    QStringList shown;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_EQ(
        shown,
        QStringList { QStringLiteral("Delete local data? \n\nThe account will remain on the server, but all local "
                                     "data will be deleted. \nThe app will be reset to a new state and closed! "
                                     "This action cannot be reversed!") });
    dialog->findChild<QPushButton*>(QStringLiteral("noButton"))->click();
    QCoreApplication::processEvents();
    // The id set above serves as the sign that answering "No" left the settings alone.
    EXPECT_EQ(SettingsApp::getTelegramId(), QStringLiteral("1"));

    std::vector<int> exits;
    // Records the exit code instead of ending the process, which would take the test run down with
    // it. It has to be in place before the click.
    ProcessExit::setHook([&exits](int code) { exits.push_back(code); });
    // Answers the next dialog with yes, so no button has to be pressed this time.
    ConfirmDialog::setNextAnswer(true);
    remove->click();
    // Runs the event loop, since the exit need not have come by the time the click returns.
    ASSERT_TRUE(waitUntil([&exits] { return exits.size() == 1; }));
    // The hook refers to the local exits, so it is removed before that goes out of scope.
    ProcessExit::setHook({});

    EXPECT_EQ(exits.front(), 0);
    // No key may remain, not even the administrator mode that was switched on to reach the button.
    EXPECT_TRUE(QSettings(settings.filePath(), QSettings::IniFormat).allKeys().isEmpty());
    EXPECT_TRUE(boxFiles().isEmpty()) << qPrintable(boxFiles().join(u' '));
    // The logs held in memory must go as well as the box files, or the logger would still know the
    // deleted teams.
    EXPECT_TRUE(logger->logTeams.empty());
}

} // namespace
