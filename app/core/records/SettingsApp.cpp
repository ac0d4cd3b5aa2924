/*
 * Keeps the application's settings as text values in one INI file held by a single QSettings
 * object. Opening it comes first, since reads and writes go through store(), which throws while
 * nothing is open. Getters fetch the text with readText and convert it, falling back to a default
 * when it cannot be read as the wanted type. Setters turn the value into something the matching
 * getter can read back and pass it to write, which hands over to change, where the edit is
 * applied, synced to disk and judged by the QSettings status.
 */
#include "core/records/SettingsApp.h"

#include "core/Helpers/HashHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Empty until initAt. Both initAt and change may replace the object, so a reference taken from
// store() must not be kept across a call to either.
std::unique_ptr<QSettings> g_store;

namespace Key {
// These texts are the key names inside the INI file. Changing one leaves the old entry unread in
// existing files, and its getter then answers the default.
const QString myHashId = QStringLiteral("myHashId");
const QString currentUser = QStringLiteral("currentUser");
const QString teamCollection = QStringLiteral("teamCollection");
const QString notifyCollection = QStringLiteral("notifyCollection");
const QString windowPosition = QStringLiteral("windowPosition");
const QString windowSize = QStringLiteral("windowSize");
const QString isAlwaysOnTop = QStringLiteral("isAlwaysOnTop");
const QString isWindowTransparency = QStringLiteral("isWindowTransparency");
const QString windowTransparency = QStringLiteral("windowTransparency");
const QString avatarSize = QStringLiteral("avatarSize");
const QString isAvatarSize = QStringLiteral("isAvatarSize");
const QString usernameSize = QStringLiteral("usernameSize");
const QString isUsernameSize = QStringLiteral("isUsernameSize");
const QString isUsernameTwoLines = QStringLiteral("isUsernameTwoLines");
const QString isSyncTimerButton = QStringLiteral("isSyncTimerButton");
const QString isAdministratorMode = QStringLiteral("isAdministratorMode");
const QString notifyTypeSystem = QStringLiteral("notifyTypeSystem");
const QString notifyTypeAlert = QStringLiteral("notifyTypeAlert");
const QString notifyTypeSound = QStringLiteral("notifyTypeSound");
const QString telegramId = QStringLiteral("telegramId");
const QString isTelegramNotify = QStringLiteral("isTelegramNotify");
const QString isShowStatsAverage = QStringLiteral("isShowStatsAverage");
const QString isShowStatsMedian = QStringLiteral("isShowStatsMedian");
const QString isShowStatsAverageTruncated = QStringLiteral("isShowStatsAverageTruncated");
const QString logViewMode = QStringLiteral("logViewMode");
const QString isPauseOnLock = QStringLiteral("isPauseOnLock");
const QString isAskAfterIdle = QStringLiteral("isAskAfterIdle");
const QString idleMinutes = QStringLiteral("idleMinutes");
} // namespace Key

// Shortest decimal that reads back to the same double, always with a decimal point.
QString formatNumber(double value)
{
    // Large enough for fixed notation of the extremes: the largest double has 309 digits before
    // the point, and the smallest ones need somewhat more than 320 characters. That is why the
    // error code of to_chars is not looked at.
    char buffer[400];
    // Fixed notation keeps exponents out of the file. For 30.0 to_chars gives "30", which becomes
    // "30.0" below; 0.1 stays "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> parseNumber(QStringView text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QSettings& SettingsApp::store()
{
    // Turns use before init into an exception instead of a null dereference.
    if (!g_store)
        throw std::logic_error("SettingsApp used before init");
    return *g_store;
}

QString SettingsApp::defaultFilePath()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
    // An unset variable and one set to nothing both read as empty, so both end up under the home
    // directory.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/AppData/Roaming");
#else
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
#endif
    return QDir::cleanPath(base + QStringLiteral("/benchly/benchly.ini"));
}

bool SettingsApp::init() { return initAt(defaultFilePath()); }

bool SettingsApp::initAt(const QString& filePath)
{
    // Creates the missing parent directories, as on a first start, so that later writes have a
    // place for the file.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    g_store.reset(); // let go of the previous file before opening the next one
    g_store = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // A file that does not exist yet is no error for QSettings, so a first start can answer true;
    // the file appears with the first write.
    return g_store->status() == QSettings::NoError;
}

QString SettingsApp::filePath() { return g_store ? g_store->fileName() : QString(); }

bool SettingsApp::isOpen() { return g_store != nullptr; }

bool SettingsApp::write(const QString& key, const QVariant& value)
{
    return change([&](QSettings& settings) { settings.setValue(key, value); });
}

// This removes the identity as well: the next getMyHashId finds no stored id and generates a new
// one.
bool SettingsApp::clear()
{
    return change([](QSettings& settings) { settings.clear(); });
}

bool SettingsApp::change(const std::function<void(QSettings&)>& edit)
{
    QSettings& settings = store();
    if (settings.status() != QSettings::NoError) {
        // QSettings keeps reporting a failed write forever. Open the file anew so this write is
        // judged on its own; unwritten changes survive, as QSettings shares them per file path.
        auto fresh = std::make_unique<QSettings>(settings.fileName(), QSettings::IniFormat);
        // The new object is built while the old one still exists, so the unwritten changes they
        // share stay in memory. The assignment destroys the old object and leaves the reference
        // settings dangling.
        g_store = std::move(fresh);
    }
    // Goes through g_store and not settings, which may refer to the object just replaced.
    edit(*g_store);
    // Without sync the write would wait for a later moment and the status below would say nothing
    // about this edit.
    g_store->sync();
    return g_store->status() == QSettings::NoError;
}

// An absent key gives an empty text, so callers cannot tell it from a stored empty one.
QString SettingsApp::readText(const QString& key) { return store().value(key).toString(); }

bool SettingsApp::readBool(const QString& key, bool fallback)
{
    // Values are compared as text, so hand-edited forms such as " TRUE " or "1" count as true,
    // while "yes" or an absent key gives the fallback.
    const QString text = readText(key).trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

double SettingsApp::readDouble(const QString& key, double fallback)
{
    return parseNumber(readText(key)).value_or(fallback);
}

int SettingsApp::readInt(const QString& key, int fallback)
{
    bool ok = false;
    const int value = readText(key).trimmed().toInt(&ok);
    // Text that is not a whole number in int range, such as "" or "2.5", gives the fallback.
    return ok ? value : fallback;
}

QString SettingsApp::formatPair(double first, double second)
{
    return formatNumber(first) + QLatin1Char(':') + formatNumber(second);
}

std::optional<std::pair<double, double>> SettingsApp::parsePair(const QString& text)
{
    const QList<QStringView> pieces = QStringView(text).split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return std::nullopt;
    std::optional<double> numbers[2];
    // Pieces after the second are checked though not kept: "1:2:3" gives 1 and 2, while "1:2:x"
    // and "1:2:" give nothing.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const auto number = parseNumber(pieces[i]);
        if (!number)
            return std::nullopt;
        if (i < 2)
            numbers[i] = number;
    }
    return std::pair { *numbers[0], *numbers[1] };
}

// A getter that may write. If the file cannot be written, the new id is still returned and stays
// in memory for later calls. generateHash has to deliver at least minHashIdLength characters,
// otherwise setMyHashId refuses it and each call would generate anew.
QString SettingsApp::getMyHashId()
{
    const QString stored = readText(Key::myHashId);
    if (stored.size() >= minHashIdLength)
        return stored;
    const QString generated = HashHelper::generateHash();
    setMyHashId(generated);
    return generated;
}

bool SettingsApp::setMyHashId(const QString& hashId)
{
    if (hashId.size() < minHashIdLength)
        return false;
    return write(Key::myHashId, hashId);
}

User SettingsApp::getCurrentUser()
{
    const QString text = readText(Key::currentUser);
    if (text.isEmpty())
        return User {};
    // The last argument turns parse exceptions off; broken text comes back as a discarded value,
    // tested next.
    const auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return User {};
    // An object can still lack a required key or hold a wrong type, which User::fromJson reports
    // by throwing. The caller then gets the empty user, and the stored text stays untouched.
    try {
        return User::fromJson(json);
    } catch (const std::exception&) {
        return User {};
    }
}

bool SettingsApp::setCurrentUser(const User& user)
{
    return write(Key::currentUser, QString::fromStdString(user.toJson().dump()));
}

// Both collections are handled as plain text here; neither getter nor setter parses the JSON, so
// checking it is up to the caller.
QString SettingsApp::getTeamCollection() { return readText(Key::teamCollection); }
bool SettingsApp::setTeamCollection(const QString& json) { return write(Key::teamCollection, json); }
QString SettingsApp::getNotifyCollection() { return readText(Key::notifyCollection); }
bool SettingsApp::setNotifyCollection(const QString& json) { return write(Key::notifyCollection, json); }

std::optional<QPointF> SettingsApp::getWindowPosition()
{
    const auto pair = parsePair(readText(Key::windowPosition));
    if (!pair)
        return std::nullopt;
    return QPointF(pair->first, pair->second);
}

bool SettingsApp::setWindowPosition(const QPointF& position)
{
    // Infinity or NaN would be written as text that parsePair rejects. Refusing it keeps the last
    // stored position.
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return false;
    return write(Key::windowPosition, formatPair(position.x(), position.y()));
}

std::optional<QSizeF> SettingsApp::getWindowSize()
{
    const auto pair = parsePair(readText(Key::windowSize));
    if (!pair)
        return std::nullopt;
    return QSizeF(pair->first, pair->second);
}

bool SettingsApp::setWindowSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return false;
    return write(Key::windowSize, formatPair(size.width(), size.height()));
}

// Defines the getter and setter of one setting. A new setting needs a constant in Key, both
// declarations in the class and one line below; the third argument is its default. The double
// variant further down writes through formatNumber.
#define BENCHLY_BOOL_SETTING(Name, key, fallback)                                                                      \
    bool SettingsApp::get##Name() { return readBool(Key::key, fallback); }                                             \
    bool SettingsApp::set##Name(bool value) { return write(Key::key, value); }

BENCHLY_BOOL_SETTING(IsAlwaysOnTop, isAlwaysOnTop, true)
BENCHLY_BOOL_SETTING(IsWindowTransparency, isWindowTransparency, true)
BENCHLY_BOOL_SETTING(IsAvatarSize, isAvatarSize, false)
BENCHLY_BOOL_SETTING(IsUsernameSize, isUsernameSize, false)
BENCHLY_BOOL_SETTING(IsUsernameTwoLines, isUsernameTwoLines, false)
BENCHLY_BOOL_SETTING(IsSyncTimerButton, isSyncTimerButton, true)
BENCHLY_BOOL_SETTING(IsAdministratorMode, isAdministratorMode, false)
BENCHLY_BOOL_SETTING(NotifyTypeSystem, notifyTypeSystem, true)
BENCHLY_BOOL_SETTING(NotifyTypeAlert, notifyTypeAlert, true)
BENCHLY_BOOL_SETTING(NotifyTypeSound, notifyTypeSound, true)
BENCHLY_BOOL_SETTING(IsTelegramNotify, isTelegramNotify, false)
BENCHLY_BOOL_SETTING(IsShowStatsAverage, isShowStatsAverage, true)
BENCHLY_BOOL_SETTING(IsShowStatsMedian, isShowStatsMedian, true)
BENCHLY_BOOL_SETTING(IsShowStatsAverageTruncated, isShowStatsAverageTruncated, true)
BENCHLY_BOOL_SETTING(IsPauseOnLock, isPauseOnLock, true)
BENCHLY_BOOL_SETTING(IsAskAfterIdle, isAskAfterIdle, false)
#undef BENCHLY_BOOL_SETTING

#define BENCHLY_DOUBLE_SETTING(Name, key, fallback)                                                                    \
    double SettingsApp::get##Name() { return readDouble(Key::key, fallback); }                                         \
    bool SettingsApp::set##Name(double value) { return write(Key::key, formatNumber(value)); }

BENCHLY_DOUBLE_SETTING(WindowTransparency, windowTransparency, 30.0)
BENCHLY_DOUBLE_SETTING(AvatarSize, avatarSize, 38.0)
BENCHLY_DOUBLE_SETTING(UsernameSize, usernameSize, 2.0)
BENCHLY_DOUBLE_SETTING(IdleMinutes, idleMinutes, 15.0)
#undef BENCHLY_DOUBLE_SETTING

QString SettingsApp::getTelegramId() { return readText(Key::telegramId); }
bool SettingsApp::setTelegramId(const QString& value) { return write(Key::telegramId, value); }

// A stored integer is returned without a range check, so callers have to cope with values they do
// not know.
int SettingsApp::getLogViewMode() { return readInt(Key::logViewMode, 3); }
bool SettingsApp::setLogViewMode(int value) { return write(Key::logViewMode, value); }
