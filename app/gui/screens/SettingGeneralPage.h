#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class SettingBottomBar;
class TimeLogger;
class ToggleSwitch;

// The "General" tab: every display, button, away, notification and statistics option bound to
// its setting, the Telegram chat id linked with the server, "Start at login", and in administrator mode
// "Delete local data". Every control writes its setting at once and the page shows the stored
// values again; nothing is written when the page closes.
class SettingGeneralPage : public QWidget {
    Q_OBJECT
public:
    // What follows the chat id field.
    enum class TelegramEnd {
        None,
        Save,
        Check,
        Missing
    };

    static constexpr double kDefaultAvatarSize = 38;
    static constexpr double kDefaultUsernameSize = 2;
    // The range of "idleMinutes".
    static constexpr int kMinIdleMinutes = 5;
    static constexpr int kMaxIdleMinutes = 60;
    // Why an away switch is disabled.
    static QString noLockSourceText();
    static QString noIdleSourceText();

    explicit SettingGeneralPage(QWidget* parent = nullptr);
    explicit SettingGeneralPage(TimeLogger& logger, QWidget* parent = nullptr);

    // Shows the stored value of every control again and applies the enabling rules.
    void refresh();

    QString pendingTelegramId() const { return m_pendingTelegramId; }
    QString telegramError() const { return m_telegramError; }
    TelegramEnd _getIconInputTelegramId() const;

    void changeSliderAvatarSize(double value);
    void changeSliderUsernameSize(double value);
    void changeSliderWindowTransparency(double value);
    void changeSliderIdleMinutes(double value);
    void _clickTest();
    QCoro::Task<> _updateTelegramId();
    QCoro::Task<> _clickDeleteLocalData();
    QCoro::Task<> _deleteLocalData();

    static QString deleteLocalDataText();

signals:
    // A chat id save has ended (tests wait for it).
    void telegramSaved();

private:
    void build();
    ToggleSwitch* addSwitch(QWidget* parent, const char* objectName, const QString& text,
                            std::function<void(bool)> onChange);
    QSlider* addSlider(QWidget* parent, const char* objectName, int minimum, int maximum,
                       std::function<void(double)> onChange, QLabel** label);
    static void clearSizes();

    TimeLogger& m_logger;
    QString m_pendingTelegramId;
    QString m_telegramError;
    bool m_refreshing = false;

    ToggleSwitch* m_isAvatarSize = nullptr;
    QSlider* m_avatarSize = nullptr;
    QLabel* m_avatarSizeLabel = nullptr;
    ToggleSwitch* m_isUsernameSize = nullptr;
    QSlider* m_usernameSize = nullptr;
    QLabel* m_usernameSizeLabel = nullptr;
    ToggleSwitch* m_isUsernameTwoLines = nullptr;
    ToggleSwitch* m_isWindowTransparency = nullptr;
    QSlider* m_windowTransparency = nullptr;
    QLabel* m_windowTransparencyLabel = nullptr;
    ToggleSwitch* m_isAlwaysOnTop = nullptr;
    ToggleSwitch* m_startAtLogin = nullptr;
    ToggleSwitch* m_isSyncTimerButton = nullptr;
    ToggleSwitch* m_isAdministratorMode = nullptr;
    ToggleSwitch* m_isPauseOnLock = nullptr;
    ToggleSwitch* m_isAskAfterIdle = nullptr;
    QSlider* m_idleMinutes = nullptr;
    QLabel* m_idleMinutesLabel = nullptr;
    QPushButton* m_notifySystem = nullptr;
    QPushButton* m_notifyAlert = nullptr;
    QPushButton* m_notifySound = nullptr;
    ToggleSwitch* m_isTelegramNotify = nullptr;
    QLineEdit* m_telegramId = nullptr;
    QToolButton* m_telegramSave = nullptr;
    QLabel* m_telegramCheck = nullptr;
    QLabel* m_telegramMissing = nullptr;
    QToolButton* m_telegramBot = nullptr;
    QLabel* m_telegramErrorLabel = nullptr;
    ToggleSwitch* m_showAverage = nullptr;
    ToggleSwitch* m_showMedian = nullptr;
    ToggleSwitch* m_showTruncated = nullptr;
    QPushButton* m_deleteLocalData = nullptr;
    SettingBottomBar* m_bottom = nullptr;
};
