/*
 * Builds the general settings screen and keeps its controls in step with the stored settings. A
 * user's action runs a handler that writes the setting, and refresh() then reads the settings back
 * into the widgets, so the widgets are a view and not the source of truth. The typed Telegram chat
 * id is the exception: it waits in m_pendingTelegramId until the server has accepted it. Two
 * actions run as coroutines, saving that id and deleting the local data, and they must allow for
 * the page being closed while they wait.
 */
#include "gui/screens/SettingGeneralPage.h"

#include "core/Api/Api.h"
#include "core/Exceptions/AppException.h"
#include "core/desktop/Autostart.h"
#include "core/desktop/ProcessExit.h"
#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialColors.h"
#include "gui/theme/MaterialIcon.h"
#include "core/desktop/ProductSite.h"
#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "core/models/TimeLogger.h"
#include "core/async/Unwaited.h"
#include "platform/IAwayMonitor.h"
#include "platform/IWindowManager.h"
#include "platform/Platform.h"
#include "gui/widgets/ConfirmDialog.h"
#include "gui/widgets/SettingBottomBar.h"
#include "gui/widgets/SettingScrollArea.h"
#include "gui/widgets/SettingSectionHeader.h"
#include "gui/widgets/ToggleSwitch.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Being checkable, the button flips its own mark on a click. The handler connected in build() then
// flips the stored flag, and refresh() sets the mark from that flag.
QPushButton* toggleButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(text);
    button->setCheckable(true);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #616161; border-radius: 0; padding: 3px 12px; }"
                       "QPushButton:checked { background-color: #26a69a; color: white; }"));
    return button;
}

// Sets the mark without sending toggled. Otherwise a refresh would run the switch's own handler,
// which writes the setting and calls refresh() again.
void setChecked(QAbstractButton* button, bool on)
{
    const QSignalBlocker block(button);
    button->setChecked(on);
}

void setSlider(QSlider* slider, QLabel* label, double value, bool enabled)
{
    const QSignalBlocker block(slider);
    slider->setValue(int(std::lround(value)));
    slider->setEnabled(enabled);
    label->setText(QString::number(std::lround(value)));
}

// While the system cannot serve a control, the control and its row (the label included) tell why.
void setAvailable(QWidget* control, bool available, const QString& whyNot)
{
    // An empty text removes the tooltip an earlier refresh may have set, so the reason disappears
    // once the control can be served.
    const QString tip = available ? QString() : whyNot;
    control->setToolTip(tip);
    // Relies on the control sitting directly in a row widget of its own, as addSwitch() and
    // addSlider() build it; a control without a parent would be a null dereference here.
    control->parentWidget()->setToolTip(tip);
}

} // namespace

QString SettingGeneralPage::noLockSourceText()
{
    return QStringLiteral("Not available: this system reports no screen locks to the board");
}

QString SettingGeneralPage::noIdleSourceText()
{
    return QStringLiteral("Not available: this system does not tell the board how long there was no input");
}

QString SettingGeneralPage::deleteLocalDataText()
{
    return QStringLiteral(
        "Delete local data? \n\nThe account will remain on the server, but all local data will be "
        "deleted. \nThe app will be reset to a new state and closed! This action cannot be reversed!");
}

SettingGeneralPage::SettingGeneralPage(QWidget* parent)
    : SettingGeneralPage(TimeLogger::instance(), parent)
{ }

// The logger is held by reference and must outlive the page. The pending chat id starts as the
// saved one, so the page opens without offering to save anything.
SettingGeneralPage::SettingGeneralPage(TimeLogger& logger, QWidget* parent)
    : QWidget(parent)
    , m_logger(logger)
    , m_pendingTelegramId(SettingsApp::getTelegramId())
{
    setObjectName(QStringLiteral("SettingGeneralPage"));
    // Must come before refresh(), which uses the widgets created here without checking them.
    build();
    refresh();
}

// Adds a row with a label and a switch to the parent, which must already have a layout. Rows
// appear in the order of the calls. The returned switch is owned by its row, and the caller keeps
// it so that refresh() can update it.
ToggleSwitch* SettingGeneralPage::addSwitch(QWidget* parent, const char* objectName, const QString& text,
                                            std::function<void(bool)> onChange)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    auto* toggle = new ToggleSwitch(row);
    toggle->setObjectName(QLatin1String(objectName));
    toggle->setAccessibleName(text);
    label->setBuddy(toggle);
    layout->addWidget(label, 1);
    layout->addWidget(toggle);
    parent->layout()->addWidget(row);
    // The setting is written first and read back second, so the switch ends up showing what was
    // really stored and not merely what was clicked.
    connect(toggle, &ToggleSwitch::toggled, this, [this, onChange = std::move(onChange)](bool on) {
        onChange(on);
        refresh();
    });
    return toggle;
}

// Builds a row with a slider and a number beside it. The number's label is handed back through the
// last argument, which must not be null, because setSlider() later writes the value into it.
QSlider* SettingGeneralPage::addSlider(QWidget* parent, const char* objectName, int minimum, int maximum,
                                       std::function<void(double)> onChange, QLabel** label)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QLatin1String(objectName));
    // The object name serves as the accessible name by default; a caller that has better words
    // sets them afterwards.
    slider->setAccessibleName(QLatin1String(objectName));
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    // Qt's default page step of 10 would run across the whole 1 to 3 slider in one press.
    slider->setPageStep(1);
    // Ticks are drawn for short ranges only: 1 to 3 spans 2 and gets them, 30 to 70 spans 40 and
    // does not.
    slider->setTickPosition(maximum - minimum <= 10 ? QSlider::TicksBelow : QSlider::NoTicks);
    *label = new QLabel(row);
    (*label)->setObjectName(QLatin1String(objectName) + QStringLiteral("Label"));
    (*label)->setMinimumWidth(30);
    layout->addWidget(slider, 1);
    layout->addWidget(*label);
    parent->layout()->addWidget(row);
    // Sliders report while they are being dragged, so the setting is written at each step and not
    // only on release. The refresh that follows also updates the number beside the slider.
    connect(slider, &QSlider::valueChanged, this, [this, onChange = std::move(onChange)](int value) {
        onChange(value);
        refresh();
    });
    return slider;
}

// Creates the widgets once, section by section from top to bottom, and connects their handlers. It
// sets almost no values: what is checked, enabled or visible is mostly decided by refresh(), which
// the constructor calls next.
void SettingGeneralPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new SettingScrollArea(
        QStringLiteral("generalArea"), QSize(SettingBottomBar::kContentWidth, SettingBottomBar::kContentHeight), this);
    auto* content = new QWidget(scroll);
    // Installed on the content before any row is added, since addSwitch() and addSlider() append
    // to the parent's layout.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 16, 12);
    column->setSpacing(4);

    // UI Settings
    column->addWidget(new SettingSectionHeader(QStringLiteral("UI Settings"), QString(), content));
    // Switching off stores the default size before the flag. The disabled slider then shows the
    // default, and switching on again starts from there and not from the last custom size.
    m_isAvatarSize = addSwitch(content, "isAvatarSizeSwitch", QStringLiteral("Custom avatar size"), [](bool on) {
        if (!on)
            SettingsApp::setAvatarSize(kDefaultAvatarSize);
        SettingsApp::setIsAvatarSize(on);
        // The cached sizes are dropped after both settings are written, so that sizes computed
        // next are based on the new values.
        clearSizes();
    });
    m_avatarSize = addSlider(
        content, "avatarSizeSlider", 30, 70, [this](double v) { changeSliderAvatarSize(v); }, &m_avatarSizeLabel);
    // Works like the avatar size switch: switching off puts the default back.
    m_isUsernameSize = addSwitch(content, "isUsernameSizeSwitch", QStringLiteral("Custom username size"), [](bool on) {
        if (!on)
            SettingsApp::setUsernameSize(kDefaultUsernameSize);
        SettingsApp::setIsUsernameSize(on);
        clearSizes();
    });
    m_usernameSize = addSlider(
        content, "usernameSizeSlider", 1, 3, [this](double v) { changeSliderUsernameSize(v); }, &m_usernameSizeLabel);
    m_isUsernameTwoLines
        = addSwitch(content, "isUsernameTwoLinesSwitch", QStringLiteral("Show username in 2 lines"), [](bool on) {
              SettingsApp::setIsUsernameTwoLines(on);
              clearSizes();
          });
    m_isWindowTransparency
        = addSwitch(content, "isWindowTransparencySwitch", QStringLiteral("Widget transparency on loss of focus"),
                    [](bool on) { SettingsApp::setIsWindowTransparency(on); });
    m_windowTransparency = addSlider(
        content, "windowTransparencySlider", 0, 100, [this](double v) { changeSliderWindowTransparency(v); },
        &m_windowTransparencyLabel);
    m_isAlwaysOnTop = addSwitch(content, "isAlwaysOnTopSwitch", QStringLiteral("Widget always on top"), [](bool on) {
        SettingsApp::setIsAlwaysOnTop(on);
        // Storing the flag does not change the window, so the window manager is told at once as
        // well.
        Platform::windowManager().setAlwaysOnTop(on);
    });
    // This state lives in Autostart and not in SettingsApp. After the request refresh() asks
    // Autostart::isEnabled(), so the switch goes back to off if the request had no effect.
    m_startAtLogin = addSwitch(content, "startAtLoginSwitch", QStringLiteral("Start at login"),
                               [](bool on) { Autostart::setEnabled(on); });

    // Buttons Settings
    column->addWidget(new SettingSectionHeader(QStringLiteral("Buttons Settings"),
                                               QStringLiteral("/manual#setting_buttons"), content));
    m_isSyncTimerButton = addSwitch(content, "isSyncTimerButtonSwitch",
                                    QStringLiteral("Sync all button timer (actual for several teams)"),
                                    [](bool on) { SettingsApp::setIsSyncTimerButton(on); });
    m_isAdministratorMode = addSwitch(content, "isAdministratorModeSwitch", QStringLiteral("Administrator mode"),
                                      [](bool on) { SettingsApp::setIsAdministratorMode(on); });

    // Away Settings
    column->addWidget(
        new SettingSectionHeader(QStringLiteral("Away Settings"), QStringLiteral("/manual#setting_away"), content));
    m_isPauseOnLock = addSwitch(content, "isPauseOnLockSwitch", QStringLiteral("Pause when the screen locks"),
                                [](bool on) { SettingsApp::setIsPauseOnLock(on); });
    m_isAskAfterIdle = addSwitch(content, "isAskAfterIdleSwitch", QStringLiteral("Ask after idle minutes"),
                                 [](bool on) { SettingsApp::setIsAskAfterIdle(on); });
    m_idleMinutes = addSlider(
        content, "idleMinutesSlider", kMinIdleMinutes, kMaxIdleMinutes,
        [this](double v) { changeSliderIdleMinutes(v); }, &m_idleMinutesLabel);
    // Replaces the object name that addSlider() sets as the accessible name.
    m_idleMinutes->setAccessibleName(QStringLiteral("Idle minutes"));

    // Notify Settings
    column->addWidget(new SettingSectionHeader(QStringLiteral("Notify Settings"),
                                               QStringLiteral("/manual#setting_notifications"), content));
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(0);
    typeRow->addWidget(new QLabel(QStringLiteral("Notification type "), content));
    m_notifySystem = toggleButton(QStringLiteral("System"), "notifySystemButton", content);
    m_notifyAlert = toggleButton(QStringLiteral("Alert"), "notifyAlertButton", content);
    m_notifySound = toggleButton(QStringLiteral("Sound"), "notifySoundButton", content);
    // The three types are independent flags, so several or none may be on. Each action inverts the
    // stored flag and does not look at the button's own mark.
    const std::pair<QPushButton*, std::function<void()>> types[] = {
        { m_notifySystem, [] { SettingsApp::setNotifyTypeSystem(!SettingsApp::getNotifyTypeSystem()); } },
        { m_notifyAlert, [] { SettingsApp::setNotifyTypeAlert(!SettingsApp::getNotifyTypeAlert()); } },
        { m_notifySound, [] { SettingsApp::setNotifyTypeSound(!SettingsApp::getNotifyTypeSound()); } },
    };
    for (const auto& type : types) {
        QPushButton* button = type.first;
        // Copied because the array is local to build(): a reference captured by the handler would
        // dangle once this method returns.
        const auto flip = type.second;
        typeRow->addWidget(button);
        // Uses clicked and not toggled, since clicked comes from a user's click and not from a
        // mark set by the program.
        connect(button, &QPushButton::clicked, this, [this, flip] {
            flip();
            refresh();
        });
    }
    typeRow->addSpacing(12);
    auto* test = new QPushButton(QStringLiteral("Test"), content);
    test->setObjectName(QStringLiteral("notifyTestButton"));
    test->setAccessibleName(test->text());
    connect(test, &QPushButton::clicked, this, [this] { _clickTest(); });
    typeRow->addWidget(test);
    typeRow->addStretch(1);
    column->addLayout(typeRow);

    auto* telegramRow = new QHBoxLayout;
    // Built by hand and not with addSwitch(), because this switch shares its row with the chat id
    // field and the icons. Its handler follows the same pattern of storing and then refreshing.
    m_isTelegramNotify = new ToggleSwitch(content);
    m_isTelegramNotify->setObjectName(QStringLiteral("isTelegramNotifySwitch"));
    m_isTelegramNotify->setAccessibleName(QStringLiteral("Telegram notify"));
    auto* telegramLabel = new QLabel(QStringLiteral("Telegram notify"), content);
    telegramLabel->setBuddy(m_isTelegramNotify);
    connect(m_isTelegramNotify, &ToggleSwitch::toggled, this, [this](bool on) {
        SettingsApp::setIsTelegramNotify(on);
        refresh();
    });
    m_telegramId = new QLineEdit(content);
    m_telegramId->setObjectName(QStringLiteral("telegramIdField"));
    m_telegramId->setAccessibleName(QStringLiteral("Telegram chat id"));
    m_telegramId->setPlaceholderText(QStringLiteral("Telegram chat id"));
    m_telegramId->setText(m_pendingTelegramId);
    // textEdited reports typing only and not setText(), so refresh() can write into the field
    // without its text being taken for input. Typing changes just the pending id; the saved one
    // waits for the save button.
    connect(m_telegramId, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_pendingTelegramId = text;
        refresh();
    });
    // The telegram row's icons: the icon font at 16 points, glyphs written as ligature names.
    const QFont iconFont(QString::fromLatin1(DarkTheme::iconFontFamily), 16);
    m_telegramSave = new QToolButton(content);
    m_telegramSave->setObjectName(QStringLiteral("telegramSaveButton"));
    m_telegramSave->setText(QStringLiteral("save"));
    m_telegramSave->setFont(iconFont);
    m_telegramSave->setStyleSheet(QStringLiteral("QToolButton { color: #ff5252; border: none; }"));
    m_telegramSave->setToolTip(QStringLiteral("Click to save change"));
    m_telegramSave->setAccessibleName(QStringLiteral("Click to save change"));
    // The save runs on as a coroutine after the click has returned, so the window stays responsive
    // during the request.
    connect(m_telegramSave, &QToolButton::clicked, this, [this] { startUnwaited(_updateTelegramId()); });
    m_telegramCheck = MaterialIcon::label(QStringLiteral("check"), iconFont, content);
    m_telegramCheck->setStyleSheet(QStringLiteral("color: #69f0ae;"));
    m_telegramCheck->setObjectName(QStringLiteral("telegramCheck"));
    m_telegramCheck->setAccessibleName(QStringLiteral("Chat id saved"));
    m_telegramMissing = MaterialIcon::label(QStringLiteral("radio_button_unchecked"), iconFont, content);
    m_telegramMissing->setStyleSheet(QStringLiteral("color: #ff5252;"));
    m_telegramMissing->setObjectName(QStringLiteral("telegramMissing"));
    m_telegramMissing->setToolTip(QStringLiteral("Need the telegram chat id for notifications"));
    m_telegramMissing->setAccessibleName(m_telegramMissing->toolTip());
    m_telegramBot = new QToolButton(content);
    m_telegramBot->setObjectName(QStringLiteral("telegramBotButton"));
    m_telegramBot->setText(QStringLiteral("send"));
    m_telegramBot->setFont(iconFont);
    m_telegramBot->setAutoRaise(true);
    // Looked up once, while the page is built. Without a valid link the button is disabled and its
    // tooltip gives the reason.
    const bool hasBot = ProductSite::telegramStartLink().isValid();
    m_telegramBot->setEnabled(hasBot);
    m_telegramBot->setToolTip(hasBot ? QStringLiteral("Open telegram bot")
                                     : QStringLiteral("No Telegram bot is configured in this build"));
    m_telegramBot->setAccessibleName(m_telegramBot->toolTip());
    connect(m_telegramBot, &QToolButton::clicked, this, [] { ProductSite::openTelegramBot(); });
    telegramRow->addWidget(telegramLabel);
    telegramRow->addWidget(m_isTelegramNotify);
    telegramRow->addSpacing(10);
    telegramRow->addWidget(m_telegramId, 1);
    telegramRow->addWidget(m_telegramSave);
    telegramRow->addWidget(m_telegramCheck);
    telegramRow->addWidget(m_telegramMissing);
    telegramRow->addWidget(m_telegramBot);
    column->addLayout(telegramRow);
    m_telegramErrorLabel = new QLabel(content);
    m_telegramErrorLabel->setObjectName(QStringLiteral("telegramError"));
    m_telegramErrorLabel->setTextFormat(Qt::PlainText);
    m_telegramErrorLabel->setWordWrap(true);
    m_telegramErrorLabel->setStyleSheet(QStringLiteral("color: #ff5252;"));
    // A long error wraps, but the label stops growing at five lines: with a line spacing of 16
    // pixels that is 80.
    m_telegramErrorLabel->setMaximumHeight(m_telegramErrorLabel->fontMetrics().lineSpacing() * 5);
    column->addWidget(m_telegramErrorLabel);

    // Stat Settings
    column->addWidget(
        new SettingSectionHeader(QStringLiteral("Stat Settings"), QStringLiteral("/manual#setting_stats"), content));
    m_showAverage = addSwitch(content, "isShowStatsAverageSwitch", QStringLiteral("Show average stats"),
                              [](bool on) { SettingsApp::setIsShowStatsAverage(on); });
    m_showMedian = addSwitch(content, "isShowStatsMedianSwitch", QStringLiteral("Show median stats"),
                             [](bool on) { SettingsApp::setIsShowStatsMedian(on); });
    m_showTruncated
        = addSwitch(content, "isShowStatsAverageTruncatedSwitch", QStringLiteral("Show truncated mean stats"),
                    [](bool on) { SettingsApp::setIsShowStatsAverageTruncated(on); });
    column->addStretch(1);
    scroll->setWidget(content);
    // Only the content scrolls. The bottom bar is added to the outer layout below and stays in
    // view.
    layout->addWidget(scroll, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    m_bottom = new SettingBottomBar(this);
    // Created in every case; refresh() shows it in administrator mode only.
    m_deleteLocalData = new QPushButton(QStringLiteral("Delete local data"), m_bottom);
    m_deleteLocalData->setObjectName(QStringLiteral("deleteLocalDataButton"));
    m_deleteLocalData->setAccessibleName(m_deleteLocalData->text());
    m_deleteLocalData->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; padding: 2px 10px; }")
            .arg(MaterialColors::css(MaterialColors::red)));
    connect(m_deleteLocalData, &QPushButton::clicked, this, [this] { startUnwaited(_clickDeleteLocalData()); });
    m_bottom->addLeft(m_deleteLocalData);
    layout->addWidget(m_bottom);
}

// Copies the stored state into the widgets. It runs after the handlers and may be called from the
// signal of a control it updates, because setChecked() and setSlider() keep those controls silent.
// A setting changed elsewhere appears here at the next call.
void SettingGeneralPage::refresh()
{
    setChecked(m_isAvatarSize, SettingsApp::getIsAvatarSize());
    setSlider(m_avatarSize, m_avatarSizeLabel, SettingsApp::getAvatarSize(), SettingsApp::getIsAvatarSize());
    setChecked(m_isUsernameSize, SettingsApp::getIsUsernameSize());
    setSlider(m_usernameSize, m_usernameSizeLabel, SettingsApp::getUsernameSize(), SettingsApp::getIsUsernameSize());
    setChecked(m_isUsernameTwoLines, SettingsApp::getIsUsernameTwoLines());
    setChecked(m_isWindowTransparency, SettingsApp::getIsWindowTransparency());
    setSlider(m_windowTransparency, m_windowTransparencyLabel, SettingsApp::getWindowTransparency(),
              SettingsApp::getIsWindowTransparency());
    setChecked(m_isAlwaysOnTop, SettingsApp::getIsAlwaysOnTop());
    setChecked(m_startAtLogin, Autostart::isEnabled());
    setChecked(m_isSyncTimerButton, SettingsApp::getIsSyncTimerButton());
    setChecked(m_isAdministratorMode, SettingsApp::getIsAdministratorMode());
    // The monitor may be null, which counts as able to do neither. One that reports locks but
    // cannot measure idle time leaves the lock switch usable and disables the idle switch and its
    // slider.
    const IAwayMonitor* away = Platform::awayMonitor();
    const bool canLock = away && away->canReportLock();
    const bool canIdle = away && away->canMeasureIdle();
    setChecked(m_isPauseOnLock, SettingsApp::getIsPauseOnLock());
    // A disabled switch still shows the stored choice, which is kept for a system that can serve
    // it.
    m_isPauseOnLock->setEnabled(canLock);
    setAvailable(m_isPauseOnLock, canLock, noLockSourceText());
    setChecked(m_isAskAfterIdle, SettingsApp::getIsAskAfterIdle());
    m_isAskAfterIdle->setEnabled(canIdle);
    setAvailable(m_isAskAfterIdle, canIdle, noIdleSourceText());
    // The slider needs both conditions: the system can measure idle time and the user has asked
    // for the question.
    setSlider(m_idleMinutes, m_idleMinutesLabel, SettingsApp::getIdleMinutes(),
              canIdle && SettingsApp::getIsAskAfterIdle());
    setAvailable(m_idleMinutes, canIdle, noIdleSourceText());
    setChecked(m_notifySystem, SettingsApp::getNotifyTypeSystem());
    setChecked(m_notifyAlert, SettingsApp::getNotifyTypeAlert());
    setChecked(m_notifySound, SettingsApp::getNotifyTypeSound());
    setChecked(m_isTelegramNotify, SettingsApp::getIsTelegramNotify());
    // Written only when different, because setText() moves the cursor to the end. During typing
    // the two texts are equal, so someone correcting the middle of the id keeps their place.
    if (m_telegramId->text() != m_pendingTelegramId)
        m_telegramId->setText(m_pendingTelegramId);
    // One answer decides all three icons, so at most one is visible, and None hides them all.
    const TelegramEnd end = _getIconInputTelegramId();
    m_telegramSave->setVisible(end == TelegramEnd::Save);
    m_telegramCheck->setVisible(end == TelegramEnd::Check);
    m_telegramMissing->setVisible(end == TelegramEnd::Missing);
    m_telegramErrorLabel->setText(m_telegramError);
    m_telegramErrorLabel->setVisible(!m_telegramError.isEmpty());
    setChecked(m_showAverage, SettingsApp::getIsShowStatsAverage());
    setChecked(m_showMedian, SettingsApp::getIsShowStatsMedian());
    setChecked(m_showTruncated, SettingsApp::getIsShowStatsAverageTruncated());
    m_deleteLocalData->setVisible(SettingsApp::getIsAdministratorMode());
}

// Chooses the mark after the chat id field; the order of the tests matters. An unsaved edit comes
// first, even an empty one: with "123" saved and the field cleared the answer is Save, so an id
// can also be removed. With "123" in both places it is Check, whether or not notifications are on.
// With both empty it is Missing if notifications are on and None if they are off.
SettingGeneralPage::TelegramEnd SettingGeneralPage::_getIconInputTelegramId() const
{
    if (m_pendingTelegramId != SettingsApp::getTelegramId())
        return TelegramEnd::Save;
    if (!m_pendingTelegramId.isEmpty())
        return TelegramEnd::Check;
    if (SettingsApp::getIsTelegramNotify())
        return TelegramEnd::Missing;
    return TelegramEnd::None;
}

// Static, so that the switch handlers in build() that capture nothing can call it.
void SettingGeneralPage::clearSizes() { Sizer::clearCache(); }

// Stores the size first and drops the cached sizes second; the other way round, a size computed in
// between would be cached from the old value.
void SettingGeneralPage::changeSliderAvatarSize(double value)
{
    SettingsApp::setAvatarSize(value);
    clearSizes();
}

void SettingGeneralPage::changeSliderUsernameSize(double value)
{
    SettingsApp::setUsernameSize(value);
    clearSizes();
}

void SettingGeneralPage::changeSliderWindowTransparency(double value)
{
    SettingsApp::setWindowTransparency(value);
    clearSizes();
}

void SettingGeneralPage::changeSliderIdleMinutes(double value) { SettingsApp::setIdleMinutes(value); }

void SettingGeneralPage::_clickTest()
{
    // The user's own profile stands in for a coworker who came online.
    Notify::instance().notifyMeWhenCoworkerOnline(SettingsApp::getCurrentUser());
}

// Sends the typed id to the server and stores it locally only after the request has succeeded.
// After a failure the saved id is unchanged and still differs from the typed one, so the save
// button stays for another try, with the error text below the row.
QCoro::Task<> SettingGeneralPage::_updateTelegramId()
{
    // The page can be destroyed while the request is under way. The guarded pointer is tested
    // after the wait, before any member is used again.
    QPointer<SettingGeneralPage> self(this);
    // Removes the message of an earlier attempt before the new one starts.
    m_telegramError.clear();
    refresh();
    // A copy, because the user may go on typing during the request: the id that was sent is the
    // one that gets stored. If the field has changed meanwhile, it differs from the stored id and
    // the save button shows again.
    const QString id = m_pendingTelegramId;
    // Kept in a local variable because the page, and m_telegramError with it, may be gone when the
    // error arrives.
    QString failure;
    try {
        co_await Api::updateUserTelegramId(id);
        // Touches no member of the page, so the accepted id is stored even if the page was closed
        // during the request.
        SettingsApp::setTelegramId(id);
    } catch (const AppException& error) {
        // Server errors, refused connections and time-outs; anything else is a fault of ours.
        failure = QStringLiteral("Error: ") + error.toString();
    }
    if (!self)
        co_return;
    m_telegramError = failure;
    refresh();
    emit telegramSaved();
}

// Asks first and starts the deletion only on a yes.
QCoro::Task<> SettingGeneralPage::_clickDeleteLocalData()
{
    QPointer<SettingGeneralPage> self(this);
    // The text starts with its own question: the dialog has no title above it.
    const bool yes = co_await ConfirmDialog::ask(this, QString(), deleteLocalDataText());
    // The page is checked as well as the answer, since it may have been closed while the dialog
    // was open; in that case nothing is deleted.
    if (self && yes)
        startUnwaited(_deleteLocalData());
}

// Clears the settings, empties the time log and ends the application. The logger is taken from the
// member at the start, so the later steps do not depend on the page.
QCoro::Task<> SettingGeneralPage::_deleteLocalData()
{
    // The page may close while this runs: nothing below touches it.
    TimeLogger& logger = m_logger;
    SettingsApp::clear();
    // The entries are deleted while the store is still open, and the store is closed before the
    // process ends.
    logger.deleteAll();
    logger.closeStore();
    ProcessExit::exit(0);
    // Nothing is awaited in this body, so this statement is what makes the method a coroutine and
    // lets it return a Task.
    co_return;
}
