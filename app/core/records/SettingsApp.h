#pragma once

#include "core/records/User.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QSettings;

// The typed settings of the application over one INI file. Every key has one type and one
// default that getters answer while the key is absent. Setters update the value at once
// (getters see it immediately), write the file through and answer whether that succeeded.
// Only the UI thread uses it. Using it before init()/initAt() is a programming error
// (std::logic_error).
class SettingsApp {
public:
    // A user hash id needs at least this many characters.
    static constexpr qsizetype minHashIdLength = 30;

    // Opens the default file: $XDG_CONFIG_HOME/benchly/benchly.ini (~/.config/benchly/benchly.ini
    // when unset or relative) on Linux, %APPDATA%\benchly\benchly.ini on Windows.
    static bool init();
    // Opens the given INI file instead (tests, tools). Replaces any store opened before.
    static bool initAt(const QString& filePath);
    static QString defaultFilePath();
    // Path of the opened file; empty before init.
    static QString filePath();
    static bool isOpen();

    // Removes every key. Afterwards every getter answers its default.
    static bool clear();

    // The user's identity: the stored "myHashId" when it has 30 characters or more, otherwise
    // a newly generated one that is stored at once.
    static QString getMyHashId();
    // Refuses (false, nothing stored) a text shorter than 30 characters.
    static bool setMyHashId(const QString& hashId);

    // The stored profile, or the empty user when nothing (or no valid user JSON) is stored.
    static User getCurrentUser();
    static bool setCurrentUser(const User& user);

    static QString getTeamCollection();
    static bool setTeamCollection(const QString& json);
    static QString getNotifyCollection();
    static bool setNotifyCollection(const QString& json);

    // Stored as "x:y" / "width:height" ("120.0:40.0"); text that does not hold two finite
    // numbers reads as nothing. Setters refuse non-finite numbers.
    static std::optional<QPointF> getWindowPosition();
    static bool setWindowPosition(const QPointF& position);
    static std::optional<QSizeF> getWindowSize();
    static bool setWindowSize(const QSizeF& size);

    static bool getIsAlwaysOnTop();
    static bool setIsAlwaysOnTop(bool value);
    static bool getIsWindowTransparency();
    static bool setIsWindowTransparency(bool value);
    static double getWindowTransparency();
    static bool setWindowTransparency(double value);
    static double getAvatarSize();
    static bool setAvatarSize(double value);
    static bool getIsAvatarSize();
    static bool setIsAvatarSize(bool value);
    static double getUsernameSize();
    static bool setUsernameSize(double value);
    static bool getIsUsernameSize();
    static bool setIsUsernameSize(bool value);
    static bool getIsUsernameTwoLines();
    static bool setIsUsernameTwoLines(bool value);
    static bool getIsSyncTimerButton();
    static bool setIsSyncTimerButton(bool value);
    static bool getIsAdministratorMode();
    static bool setIsAdministratorMode(bool value);
    static bool getNotifyTypeSystem();
    static bool setNotifyTypeSystem(bool value);
    static bool getNotifyTypeAlert();
    static bool setNotifyTypeAlert(bool value);
    static bool getNotifyTypeSound();
    static bool setNotifyTypeSound(bool value);
    static QString getTelegramId();
    static bool setTelegramId(const QString& value);
    static bool getIsTelegramNotify();
    static bool setIsTelegramNotify(bool value);
    static bool getIsShowStatsAverage();
    static bool setIsShowStatsAverage(bool value);
    static bool getIsShowStatsMedian();
    static bool setIsShowStatsMedian(bool value);
    static bool getIsShowStatsAverageTruncated();
    static bool setIsShowStatsAverageTruncated(bool value);
    // Away detection: stop the running timers while the screen is locked; ask, after this many
    // minutes without input, whether the time away was work.
    static bool getIsPauseOnLock();
    static bool setIsPauseOnLock(bool value);
    static bool getIsAskAfterIdle();
    static bool setIsAskAfterIdle(bool value);
    static double getIdleMinutes();
    static bool setIdleMinutes(double value);
    static int getLogViewMode();
    static bool setLogViewMode(int value);

    // Text form of a pair of numbers: each in the shortest decimal that reads back to the same
    // double, always with a decimal point, joined by ":".
    static QString formatPair(double first, double second);
    // The first two numbers of a ":"-separated text, or nothing unless every piece is a finite number
    // and there are at least two.
    static std::optional<std::pair<double, double>> parsePair(const QString& text);

private:
    static QSettings& store();
    static bool write(const QString& key, const QVariant& value);
    // Applies edit to the store and writes the file through; answers whether the file was written.
    static bool change(const std::function<void(QSettings&)>& edit);
    static QString readText(const QString& key);
    static bool readBool(const QString& key, bool fallback);
    static double readDouble(const QString& key, double fallback);
    static int readInt(const QString& key, int fallback);
};
