// The window set-up at start, from an empty and from a stored settings file: once with the
// real Qt window manager (the widget's flags and geometry) and once with the recording fake.
#include "StartupFixture.h"

#include "platform/qt/QtWindowManager.h"
#include "core/models/GlobalVar.h"
#include "gui/theme/DarkTheme.h"
#include "gui/widgets/Navigator.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>

#include <optional>

namespace {

// The application is started inside the test process from a temporary settings file, and the
// results are read from its window, its navigator and the fake services. One table of settings
// runs against both the real window manager and the fake, so the two must agree on how a settings
// text is understood. In those tests writeIni has to come before start. The remaining tests cover
// service set-up, routes, refused starts and the choice of font file.
struct WindowCase {
    const char* name;
    const char* ini;
    bool alwaysOnTop;
    std::optional<QPoint> position; // nothing: centred on the screen
    QSize size;
};

// A position or size is two numbers joined by a colon, so windowPosition=120.0:40.0 gives the
// point (120, 40). A value such as 12.0 has only one number and counts as absent. Without usable
// values the window is 400 by 85, centred and on top.
const WindowCase kWindowCases[] = {
    { "EmptySettings", "", true, std::nullopt, { 400, 85 } },
    { "StoredPositionSizeNotOnTop",
      "[General]\nwindowPosition=120.0:40.0\nwindowSize=320.0:150.0\nisAlwaysOnTop=false\n",
      false,
      QPoint(120, 40),
      { 320, 150 } },
    { "StoredSizeOnlyIsCentredForThatSize", "[General]\nwindowSize=320.0:150.0\n", true, std::nullopt, { 320, 150 } },
    { "UnreadablePositionAndSizeCountAsAbsent",
      "[General]\nwindowPosition=left\nwindowSize=12.0\n",
      true,
      std::nullopt,
      { 400, 85 } },
    { "GarbledFileCountsAsEmpty", "[General\n\x01\xff==\n[[x]]\nwindowSize\n", true, std::nullopt, { 400, 85 } },
};

// The area's own x and y are added because a panel can shift the usable area. For an 800 by 600
// area at (0, 0), a 400 by 85 window goes to (200, 257), as integer division drops the half.
QPoint centredOnPrimaryScreen(QSize size)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return { area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2 };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WindowCase. Failures then show the case name.
void PrintTo(const WindowCase& windowCase, std::ostream* out) { *out << windowCase.name; }

class WindowSetupTest : public ::testing::TestWithParam<WindowCase> { };

TEST_P(WindowSetupTest, RealWindowIsShapedFromTheSettings)
{
    const WindowCase& expected = GetParam();
    // The manager and the fakes are declared before the fixture and so are destroyed after it. The
    // fixture's destructor stops the application while the services it was given still exist.
    QtWindowManager windowManager;
    FakePlatform fakes;
    StartupFixture fixture;
    fixture.writeIni(QString::fromLatin1(expected.ini));
    PlatformRegistrar services = fakes.registrar();
    services.windowManager = &windowManager;
    ASSERT_TRUE(fixture.start(services));

    QWidget* window = rootNavigator();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    QTest::qWait(20);

    EXPECT_EQ(window->windowTitle(), "Benchly");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), expected.alwaysOnTop);
    // The window type is a value spread over several bits, so it is masked out and compared as a
    // whole instead of being tested as one flag.
    EXPECT_NE(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool) << "the window must have a task-bar entry";
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0, 0, 0, 255));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), expected.size) << "not resizable by the user";
    EXPECT_EQ(window->maximumSize(), expected.size) << "not resizable by the user";
    EXPECT_EQ(window->size(), expected.size);
    EXPECT_EQ(window->pos(), expected.position.value_or(centredOnPrimaryScreen(expected.size)));
    EXPECT_FALSE(window->isMinimized());
}

TEST_P(WindowSetupTest, FakeWindowIsPlacedAndSizedBeforeItIsShown)
{
    const WindowCase& expected = GetParam();
    FakePlatform fakes;
    StartupFixture fixture;
    fixture.writeIni(QString::fromLatin1(expected.ini));
    ASSERT_TRUE(fixture.start(fakes.registrar()));
    FakeWindowManager& window = fakes.windowManager;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.visible; }, 5000));

    EXPECT_EQ(window.title, "Benchly");
    EXPECT_TRUE(window.frameless);
    EXPECT_EQ(window.alwaysOnTop, expected.alwaysOnTop);
    EXPECT_DOUBLE_EQ(window.opacityValue, 1.0);
    EXPECT_EQ(window.background, QColor(0, 0, 0, 255));
    EXPECT_FALSE(window.skipTaskbar);
    EXPECT_FALSE(window.resizable);
    EXPECT_EQ(window.sizeValue, QSizeF(expected.size));
    const QRectF screen = window.screen;
    // This stays in floating point: a screen 600 high and a window 85 high give 257.5, where the
    // pixel helper above gives 257.
    const QPointF centred((screen.width() - expected.size.width()) / 2, (screen.height() - expected.size.height()) / 2);
    EXPECT_EQ(window.positionValue, expected.position ? QPointF(*expected.position) : centred);
    // Shown once, last, after everything else of the set-up.
    EXPECT_EQ(window.calls.count("show"), 1);
    EXPECT_EQ(window.calls.last(), "show");
    // The wait must be the very next call after setTitle. If neither was recorded, indexOf gives
    // -1 for both, and -1 compared with 0 still fails.
    EXPECT_EQ(window.calls.indexOf("waitUntilReadyToShow"), window.calls.indexOf("setTitle") + 1)
        << "the set-up must wait for the window to be ready";
}

// Names each test after its case instead of a number. GoogleTest needs these names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Settings, WindowSetupTest, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupTest, StartsTheBoardWithEveryServiceSetUp)
{
    FakePlatform fakes;
    StartupFixture fixture;
    qputenv("BENCHLY_DSN", "https://reports.example.test/api/1");
    const bool started = fixture.start(fakes.registrar());
    // Unset before the ASSERT, because a failed one returns at once and would leave the variable
    // set for later tests in this process.
    qunsetenv("BENCHLY_DSN");
    ASSERT_TRUE(started);

    EXPECT_TRUE(fakes.crashReporter.initialised);
    EXPECT_EQ(fakes.crashReporter.dsn, "https://reports.example.test/api/1");
    EXPECT_EQ(fakes.desktopNotifier.appId, "dev.benchly.Benchly");
    EXPECT_EQ(fakes.desktopNotifier.shortcutPolicy, "requireCreate");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "dev.benchly.Benchly");
    EXPECT_EQ(applicationArguments(), QStringList { "--some-arg" });
    EXPECT_EQ(QCoreApplication::applicationVersion(), "0.9.3");
    EXPECT_TRUE(GlobalVar::instance().isHomeScreen);
    ASSERT_NE(rootNavigator(), nullptr);
    EXPECT_EQ(rootNavigator()->depth(), 1);
    EXPECT_EQ(rootNavigator()->topPage()->objectName(), "HomePage");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80) << "dark theme";
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200) << "dark theme";
    EXPECT_EQ(QApplication::font().family(), "Roboto");
    EXPECT_TRUE(QFontDatabase::families().contains("Material Icons"));
}

TEST(StartupTest, EveryRouteOpensItsScreen)
{
    FakePlatform fakes;
    StartupFixture fixture;
    ASSERT_TRUE(fixture.start(fakes.registrar()));
    Navigator* navigator = rootNavigator();
    const QList<QPair<QString, QString>> routes = {
        { "/", "HomePage" },
        { "/setting", "SettingPage" },
        { "/addTeam", "CreateTeamPage" },
        { "/joinTeam", "JoinTeamPage" },
        { "/userChange", "UserChangePage" },
    };
    // A route that is added to the application but not to this list fails here.
    EXPECT_EQ(navigator->routes().size(), routes.size());
    for (const auto& [route, screen] : routes) {
        // Even "/" is pushed as a second page, so the depth goes from 1 to 2 and pop brings it
        // back to 1 before the next route.
        auto pushed = navigator->pushNamed(route);
        EXPECT_EQ(navigator->topPage()->objectName(), screen) << route.toStdString();
        navigator->pop();
    }
    EXPECT_EQ(navigator->depth(), 1);
}

TEST(StartupTest, WithoutItsServicesTheApplicationRefusesToStart)
{
    FakePlatform fakes;
    StartupFixture fixture;
    PlatformRegistrar services = fakes.registrar();
    // The crash reporter stays in place, so the refusal can be reported through it.
    services.windowManager = nullptr;
    EXPECT_FALSE(fixture.start(services));
    ASSERT_EQ(fakes.crashReporter.reports.size(), 1);
    EXPECT_EQ(fakes.crashReporter.reports[0].where, "start");
    EXPECT_EQ(rootNavigator(), nullptr);

    PlatformRegistrar otherBuild = fakes.registrar();
    otherBuild.abiVersion = PlatformRegistrar::kAbiVersion + 1;
    // The fixture calls startApplication directly, so the ABI check is tried through the library's
    // entry point, with a number one higher than this build's.
    EXPECT_NE(benchly_app_main(&otherBuild, 0, nullptr), 0);
}

TEST(StartupTest, AnEmbeddedFontIsReadFromItsInstalledFileOnlyWhileThatIsUnchanged)
{
    const QString resource = QStringLiteral(":/fonts/Roboto-Regular.ttf");
    QFile embedded(resource);
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    const QByteArray bytes = embedded.readAll();
    QTemporaryDir dir;
    // EXPECT is used because ASSERT cannot return from a lambda that gives back a value. The file
    // is closed when the lambda ends, so its content is written out before fontFile looks at it.
    const auto write = [&dir](const char* name, const QByteArray& content) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    const QString same = write("same.ttf", bytes);
    // One byte longer than the size passed below, so the embedded resource must be chosen instead.
    const QString other = write("other.ttf", bytes + "x");
    const qint64 size = bytes.size();
    EXPECT_EQ(DarkTheme::fontFile(resource, same, size), same);
    EXPECT_EQ(DarkTheme::fontFile(resource, other, size), resource);
    EXPECT_EQ(DarkTheme::fontFile(resource, dir.filePath(QStringLiteral("missing.ttf")), size), resource);
    EXPECT_EQ(DarkTheme::fontFile(resource, dir.path(), size), resource) << "a folder";
    // Qt reports size 0 for a file that does not exist, so comparing sizes alone would accept this
    // empty path.
    EXPECT_EQ(DarkTheme::fontFile(resource, QString(), 0), resource);
}

} // namespace
