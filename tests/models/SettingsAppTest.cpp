/*
 * Checks the settings store through its getters and setters and through the ini file behind them.
 * A table gives for each listed key the default, a change and the forms expected in memory and on
 * disk, and several tests walk it so that defaults, writes and clearing are checked alike. The
 * other tests cover the text form of number pairs, damaged files, a write that fails and the
 * default path. SettingsApp is reached through static calls and its store is shared, so tests that
 * read or write settings first point it at a file of their own with TempSettings or initAt.
 */
#include "support/TempSettings.h"

#include "core/records/SettingsApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Every getter's answer as text, so that one table can hold settings of every type.
QString show(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// QString::number keeps six significant digits and drops trailing zeros, so 30.0 shows as 30.
// Table values for doubles must fit into six digits.
QString show(double value) { return QString::number(value); }
QString show(int value) { return QString::number(value); }
QString show(const QString& value) { return value; }
QString show(const User& user) { return QString::fromStdString(user.toJson().dump()); }
QString show(const std::optional<QPointF>& p)
{
    // The word none cannot be mistaken for a pair, so an absent position differs from one stored
    // as 0.0:0.0.
    return p ? SettingsApp::formatPair(p->x(), p->y()) : QStringLiteral("none");
}
QString show(const std::optional<QSizeF>& s)
{
    return s ? SettingsApp::formatPair(s->width(), s->height()) : QStringLiteral("none");
}

// Holds one key with what is expected of it. The calls are kept as functions so that they run
// inside a test, after the store has been pointed at its file, and not while the static table is
// built.
struct SettingCase {
    const char* key;
    std::function<QString()> read;
    const char* defaultValue; // what read() answers on an empty store
    std::function<bool()> change; // sets the key away from its default ...
    const char* changedValue; // ... to what read() then answers ...
    const char* onDisk; // ... and what the file holds
};

// Pastes Name behind get and set, so IdleMinutes calls getIdleMinutes and setIdleMinutes(42). The
// getter's return type selects the show overload. The changeTo expression sits inside the lambda
// and is evaluated on each call.
#define BENCHLY_SETTING(Name, key, defaultValue, changeTo, changedValue, onDisk)                                       \
    SettingCase                                                                                                        \
    {                                                                                                                  \
        key, [] { return show(SettingsApp::get##Name()); }, defaultValue,                                              \
            [] { return SettingsApp::set##Name(changeTo); }, changedValue, onDisk                                      \
    }

const User kAnn { QStringLiteral("Ann"), QStringLiteral("https://example.org/a.png"), QStringLiteral("x"),
                  benchly::StatusCode::Working };
// Serves as both the value read and the value on disk, since show() renders a user through
// toJson() as well.
const char* const kAnnJson = R"({"name":"Ann","imageUrl":"https://example.org/a.png","hash":"x","status":1})";

// A row's changed value must differ from its default, otherwise the clearing test would prove
// nothing for that key. The two forms can differ: idleMinutes reads as 42 but is stored as 42.0,
// while logViewMode is stored as a plain 1. An unset currentUser reads as an empty user, not as
// empty text.
const SettingCase kSettings[] = {
    BENCHLY_SETTING(CurrentUser, "currentUser", R"({"name":"","imageUrl":"","hash":"","status":0})", kAnn, kAnnJson,
                    kAnnJson),
    BENCHLY_SETTING(TeamCollection, "teamCollection", "", QStringLiteral(R"([{"a":1}])"), R"([{"a":1}])",
                    R"([{"a":1}])"),
    BENCHLY_SETTING(NotifyCollection, "notifyCollection", "", QStringLiteral(R"(["b"])"), R"(["b"])", R"(["b"])"),
    BENCHLY_SETTING(WindowPosition, "windowPosition", "none", QPointF(120, 40), "120.0:40.0", "120.0:40.0"),
    BENCHLY_SETTING(WindowSize, "windowSize", "none", QSizeF(400, 85), "400.0:85.0", "400.0:85.0"),
    BENCHLY_SETTING(IsAlwaysOnTop, "isAlwaysOnTop", "true", false, "false", "false"),
    BENCHLY_SETTING(IsWindowTransparency, "isWindowTransparency", "true", false, "false", "false"),
    BENCHLY_SETTING(WindowTransparency, "windowTransparency", "30", 55.5, "55.5", "55.5"),
    BENCHLY_SETTING(AvatarSize, "avatarSize", "38", 44.25, "44.25", "44.25"),
    BENCHLY_SETTING(IsAvatarSize, "isAvatarSize", "false", true, "true", "true"),
    BENCHLY_SETTING(UsernameSize, "usernameSize", "2", 3.5, "3.5", "3.5"),
    BENCHLY_SETTING(IsUsernameSize, "isUsernameSize", "false", true, "true", "true"),
    BENCHLY_SETTING(IsUsernameTwoLines, "isUsernameTwoLines", "false", true, "true", "true"),
    BENCHLY_SETTING(IsSyncTimerButton, "isSyncTimerButton", "true", false, "false", "false"),
    BENCHLY_SETTING(IsAdministratorMode, "isAdministratorMode", "false", true, "true", "true"),
    BENCHLY_SETTING(NotifyTypeSystem, "notifyTypeSystem", "true", false, "false", "false"),
    BENCHLY_SETTING(NotifyTypeAlert, "notifyTypeAlert", "true", false, "false", "false"),
    BENCHLY_SETTING(NotifyTypeSound, "notifyTypeSound", "true", false, "false", "false"),
    BENCHLY_SETTING(TelegramId, "telegramId", "", QStringLiteral("123456789"), "123456789", "123456789"),
    BENCHLY_SETTING(IsTelegramNotify, "isTelegramNotify", "false", true, "true", "true"),
    BENCHLY_SETTING(IsShowStatsAverage, "isShowStatsAverage", "true", false, "false", "false"),
    BENCHLY_SETTING(IsShowStatsMedian, "isShowStatsMedian", "true", false, "false", "false"),
    BENCHLY_SETTING(IsShowStatsAverageTruncated, "isShowStatsAverageTruncated", "true", false, "false", "false"),
    BENCHLY_SETTING(LogViewMode, "logViewMode", "3", 1, "1", "1"),
    BENCHLY_SETTING(IsPauseOnLock, "isPauseOnLock", "true", false, "false", "false"),
    BENCHLY_SETTING(IsAskAfterIdle, "isAskAfterIdle", "false", true, "true", "true"),
    BENCHLY_SETTING(IdleMinutes, "idleMinutes", "15", 42, "42", "42.0"),
};
#undef BENCHLY_SETTING

void expectAllDefaults()
{
    // EXPECT lets the loop go on, so one run reports each key whose default is wrong.
    for (const SettingCase& setting : kSettings)
        EXPECT_EQ(setting.read(), QString::fromUtf8(setting.defaultValue)) << setting.key;
}

// Returns void because ASSERT_TRUE cannot be used in a function that returns a value. The loop
// stops at the first setter that reports failure.
void setEveryKeyAwayFromDefault()
{
    for (const SettingCase& setting : kSettings)
        ASSERT_TRUE(setting.change()) << setting.key;
}

} // namespace

TEST(SettingsAppTest, EmptyStoreAnswersEveryDefaultAndWritesNothing)
{
    TempSettings settings;
    // The identity is not in the table, so its getter takes no part in the check that reading
    // leaves no file behind.
    expectAllDefaults();
    EXPECT_FALSE(QFile::exists(settings.filePath())) << "reading defaults must not write them back";
}

TEST(SettingsAppTest, EveryValueIsVisibleAtOnceAndReachesTheFileInItsForm)
{
    TempSettings settings;
    // The file is inspected straight after each setter, so a write that was put off until later
    // would fail here.
    for (const SettingCase& setting : kSettings) {
        ASSERT_TRUE(setting.change()) << setting.key;
        EXPECT_EQ(setting.read(), QString::fromUtf8(setting.changedValue)) << setting.key;
        EXPECT_EQ(settings.valueOnDisk(QString::fromLatin1(setting.key)), QString::fromUtf8(setting.onDisk))
            << setting.key;
    }
    // A later run reads the same values.
    SettingsApp::initAt(settings.filePath());
    // After initAt on the same file the values have to come from disk, which proves that the
    // stored forms can be parsed back, for example 42.0 to 42.
    for (const SettingCase& setting : kSettings)
        EXPECT_EQ(setting.read(), QString::fromUtf8(setting.changedValue)) << setting.key;
}

TEST(SettingsAppTest, ClearRestoresEveryDefaultInMemoryAndOnDisk)
{
    TempSettings settings;
    setEveryKeyAwayFromDefault();
    // Taken before clearing, to show at the end that the identity was replaced as well.
    const QString identityBefore = SettingsApp::getMyHashId();

    ASSERT_TRUE(SettingsApp::clear());
    expectAllDefaults();
    // The file is inspected before getMyHashId is asked again, because that call answers with a
    // new identity even after clearing.
    EXPECT_TRUE(settings.valueOnDisk(QStringLiteral("myHashId")).isNull());
    for (const SettingCase& setting : kSettings)
        EXPECT_TRUE(settings.valueOnDisk(QString::fromLatin1(setting.key)).isNull()) << setting.key;

    const QString identityAfter = SettingsApp::getMyHashId();
    // Thirty characters is also the length that team ownership requires of an identity.
    EXPECT_EQ(identityAfter.size(), 30);
    EXPECT_NE(identityAfter, identityBefore);
}

TEST(SettingsAppTest, PairsAreWrittenInShortestRoundTripFormWithAPoint)
{
    TempSettings settings;
    // Whole numbers keep a .0, and exponents are written out: 1e21 becomes 22 digits and 1e-7
    // becomes 0.0000001. The sum of 0.1 and 0.2 needs 17 digits to read back as the same double,
    // while a third needs only 16.
    const struct {
        QPointF point;
        const char* text;
    } cases[] = {
        { { 120, 40 }, "120.0:40.0" },
        { { 0, -0.5 }, "0.0:-0.5" },
        { { 1.0 / 3, 2.0 / 3 }, "0.3333333333333333:0.6666666666666666" },
        { { 0.1 + 0.2, 1e21 }, "0.30000000000000004:1000000000000000000000.0" },
        { { -1920.25, 1e-7 }, "-1920.25:0.0000001" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SettingsApp::setWindowPosition(c.point));
        EXPECT_EQ(settings.valueOnDisk(QStringLiteral("windowPosition")), QString::fromLatin1(c.text));
        EXPECT_EQ(SettingsApp::getWindowPosition(), c.point) << c.text;
    }

    // Any finite double survives the text form exactly.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        double a, b;
        // Random bit patterns reach very large, very small and negative numbers that a uniform
        // range would hardly hit. Patterns that form an infinity or a NaN have no place in a pair
        // and are drawn again. The fixed seed makes a failure repeatable.
        do {
            const std::uint64_t bitsA = random(), bitsB = random();
            // memcpy reinterprets the 64 bits as a double without breaking the aliasing rules.
            std::memcpy(&a, &bitsA, sizeof a);
            std::memcpy(&b, &bitsB, sizeof b);
        } while (!std::isfinite(a) || !std::isfinite(b));
        const QString text = SettingsApp::formatPair(a, b);
        const auto back = SettingsApp::parsePair(text);
        // Stops the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // Compares the bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        ASSERT_EQ(std::memcmp(&back->first, &a, sizeof a), 0) << text.toStdString();
        ASSERT_EQ(std::memcmp(&back->second, &b, sizeof b), 0) << text.toStdString();
    }
}

TEST(SettingsAppTest, StoredPositionOrSizeWithoutTwoNumbersReadsAsAbsent)
{
    // A third number is ignored, but a third part that is not a number voids the whole pair:
    // 1.5:2.5:3.5 reads as 1.5 and 2.5, while 120.0:40.0:x reads as absent. The words nan and inf
    // are refused too, so a pair that is read holds finite numbers.
    const struct {
        const char* stored;
        std::optional<QPointF> expected;
    } cases[] = {
        { "120.0:40.0", QPointF(120, 40) },
        { "120:40", QPointF(120, 40) },
        { "1.5:2.5:3.5", QPointF(1.5, 2.5) },
        { "", std::nullopt },
        { "120.0", std::nullopt },
        { "120.0:", std::nullopt },
        { ":40.0", std::nullopt },
        { "abc:40.0", std::nullopt },
        { "120.0:40.0:x", std::nullopt },
        { "120.0;40.0", std::nullopt },
        { "nan:40.0", std::nullopt },
        { "120.0:inf", std::nullopt },
    };
    for (const auto& c : cases) {
        // Both keys get the same text, so one table covers position and size.
        const QByteArray ini
            = QByteArray("[General]\nwindowPosition=\"") + c.stored + "\"\nwindowSize=\"" + c.stored + "\"\n";
        TempSettings settings(ini);
        EXPECT_EQ(SettingsApp::getWindowPosition(), c.expected) << c.stored;
        const auto size = SettingsApp::getWindowSize();
        EXPECT_EQ(size.has_value(), c.expected.has_value()) << c.stored;
        // Dereferences only when both sides hold a value. A mismatch in presence has already been
        // reported above.
        if (size && c.expected)
            EXPECT_EQ(*size, QSizeF(c.expected->x(), c.expected->y())) << c.stored;
    }
}

TEST(SettingsAppTest, NonFiniteGeometryIsRefusedAndLeavesTheStoredValue)
{
    TempSettings settings;
    // Valid values are stored first, so that a refused write can be told from one that erased the
    // key, which would read as absent.
    ASSERT_TRUE(SettingsApp::setWindowSize(QSizeF(400, 85)));
    ASSERT_TRUE(SettingsApp::setWindowPosition(QPointF(10, 20)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One bad component is enough to refuse the pair, even though the other is a normal number.
    EXPECT_FALSE(SettingsApp::setWindowSize(QSizeF(nan, 85)));
    EXPECT_FALSE(SettingsApp::setWindowPosition(QPointF(10, -inf)));
    EXPECT_EQ(SettingsApp::getWindowSize(), QSizeF(400, 85));
    EXPECT_EQ(SettingsApp::getWindowPosition(), QPointF(10, 20));
}

TEST(SettingsAppTest, HandEditedValuesOfTheWrongTypeReadAsDefaults)
{
    TempSettings settings(QByteArrayLiteral("[General]\n"
                                            "isAlwaysOnTop=maybe\n"
                                            "isAdministratorMode=yes\n"
                                            "windowTransparency=abc\n"
                                            "avatarSize=nan\n"
                                            "logViewMode=2.5\n"
                                            "notifyTypeSound=0\n"
                                            "isTelegramNotify=1\n"));
    // The unreadable switches cover both defaults, true here and false on the next line, so a
    // fallback that was simply false would be noticed.
    EXPECT_TRUE(SettingsApp::getIsAlwaysOnTop());
    EXPECT_FALSE(SettingsApp::getIsAdministratorMode());
    EXPECT_EQ(SettingsApp::getWindowTransparency(), 30.0);
    EXPECT_EQ(SettingsApp::getAvatarSize(), 38.0);
    // The stored 2.5 is not cut to 2. A number that is not whole counts as the wrong type and
    // gives the default 3.
    EXPECT_EQ(SettingsApp::getLogViewMode(), 3);
    // 0 and 1 are accepted as switches. Each is stored against the opposite default, so these two
    // answers cannot come from a fallback.
    EXPECT_FALSE(SettingsApp::getNotifyTypeSound());
    EXPECT_TRUE(SettingsApp::getIsTelegramNotify());
}

TEST(SettingsAppTest, CurrentUserThatIsNotAUserObjectReadsAsTheEmptyUser)
{
    // The rows fail at different stages: text that is not JSON, JSON that is not an object, an
    // object without a usable hash, a bad status, and an object cut off before its closing brace.
    const char* stored[] = {
        "not json at all",
        "[1,2]",
        "42",
        "{}",
        R"({"name":"Ann"})",
        R"({"hash":5})",
        R"({"hash":null})",
        R"({"hash":"abc","status":"busy"})",
        R"({"hash":"abc")",
    };
    for (const char* text : stored) {
        TempSettings settings({ { QStringLiteral("currentUser"), QString::fromUtf8(text) } });
        // A partly readable user is dropped as a whole: the row with only the name Ann gives the
        // empty user, not one called Ann.
        EXPECT_EQ(SettingsApp::getCurrentUser(), User {}) << text;
    }
}

TEST(SettingsAppTest, WriteThatCannotReachTheFileReportsFailureUntilTheFileIsWritableAgain)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("benchly"));
    // An ordinary file takes the name the settings folder needs, so creating the folder fails
    // without relying on file permissions.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The settings folder would have to be created where a regular file is.
    SettingsApp::initAt(folder + QStringLiteral("/benchly.ini"));
    // The setter returns false because the value did not reach the file, yet it stays in memory,
    // as the next line shows.
    EXPECT_FALSE(SettingsApp::setIsAlwaysOnTop(false));
    EXPECT_FALSE(SettingsApp::getIsAlwaysOnTop()) << "the value is still visible to getters";

    // The file has to go first, since mkdir cannot create a folder under a name that is taken.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Sets a different key on purpose: its successful save must also carry the isAlwaysOnTop
    // change that failed before.
    EXPECT_TRUE(SettingsApp::setLogViewMode(1));
    // Reads the raw file instead of calling the getters, which would answer from memory whether or
    // not the save worked.
    QFile written(folder + QStringLiteral("/benchly.ini"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("logViewMode=1")) << text.constData();
    EXPECT_TRUE(text.contains("isAlwaysOnTop=false")) << "the earlier change reached the file too";
}

#ifndef Q_OS_WIN
TEST(SettingsAppTest, DefaultFileFollowsXdgConfigHome)
{
    // The environment belongs to the whole process, so the old value is kept and put back for the
    // tests that follow.
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // Kept separately because a variable set to nothing is not the same as one that is not set.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");

    qputenv("XDG_CONFIG_HOME", "/tmp/benchly-config-test");
    EXPECT_EQ(SettingsApp::defaultFilePath(), QStringLiteral("/tmp/benchly-config-test/benchly/benchly.ini"));
    const QString underHome = QDir::homePath() + QStringLiteral("/.config/benchly/benchly.ini");
    // A relative path is ignored, and the result is the same as with no variable: .config under
    // the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(SettingsApp::defaultFilePath(), underHome);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsApp::defaultFilePath(), underHome);

    // The variable is unset at this point, so only one that existed before needs restoring.
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
}
#endif
