// The Qt engine as the Windows host drives it, with an X11 window of the test's own in the
// host's place: the app's board must appear inside that window, and the first-frame callback
// must come once.
#include "BenchlyEngine.h"
#include "BenchlyPluginOrder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 500;

BenchlyEngineProject projectFor(const char* appLibrary, const std::vector<const char*>& arguments)
{
    BenchlyEngineProject project {};
    project.assetsPath = "data\\assets";
    project.icuDataPath = "data\\icudtl.dat";
    project.appLibraryPath = appLibrary;
    project.entryPoint = "";
    project.entryArgumentCount = int(arguments.size());
    project.entryArguments = arguments.data();
    return project;
}

// Whether `window` lies inside `ancestor` in the X server's window tree.
bool isInside(Display* display, Window window, Window ancestor)
{
    while (window) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == ancestor)
            return true;
        if (parent == root)
            return false;
        window = parent;
    }
    return false;
}

// The app's board: its shown window, now a child widget of the engine's view.
QWidget* embeddedBoard(uintptr_t viewWindow)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (uintptr_t(widget->internalWinId()) != viewWindow)
            continue;
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                return child;
    }
    return nullptr;
}

class HostWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, kWidth, kHeight, 0, 0, 0x404040);
        XStoreName(m_display, m_host, "Engine host");
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
    }
    void TearDown() override
    {
        if (m_display) {
            XDestroyWindow(m_display, m_host);
            XCloseDisplay(m_display);
        }
    }

    Display* m_display = nullptr;
    Window m_host = 0;
};

TEST_F(HostWindowFixture, BoardAppearsInsideTheHostWindowAndTheFirstFrameIsReportedOnce)
{
    const std::vector<const char*> arguments { "--from-host", "Grüße" };
    const BenchlyEngineProject project = projectFor("data\\libapp.so", arguments);
    BenchlyEngine* engine = benchly_engine_create(&project);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(benchly_engine_get_plugin_registrar(engine, BENCHLY_PLUGIN_WINDOW_MANAGER), nullptr)
        << "an engine that has not started hands out no registrar";
    BenchlyViewController* controller = benchly_view_controller_create(kWidth, kHeight, engine);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(qApp, nullptr) << "the engine makes the application object";

    for (const BenchlyPluginEntry& plugin : kBenchlyPluginOrder) {
        BenchlyPluginRegistrar* registrar = benchly_engine_get_plugin_registrar(engine, plugin.name);
        ASSERT_NE(registrar, nullptr) << plugin.name;
        EXPECT_STREQ(benchly_plugin_registrar_name(registrar), plugin.name);
        plugin.registerWith(registrar);
    }

    BenchlyView* view = benchly_view_controller_get_view(controller);
    ASSERT_NE(view, nullptr);
    const uintptr_t viewWindow = benchly_view_get_native_window(view);
    ASSERT_NE(viewWindow, 0u);

    // The host's first top-level message: the engine takes the host's window as the view's parent
    // and leaves the message to the host.
    intptr_t answer = -1;
    EXPECT_FALSE(benchly_engine_handle_top_level_message(engine, m_host, 0x0005 /* WM_SIZE */, 0, 0, &answer));

    int frames = 0;
    benchly_engine_set_next_frame_callback(
        engine, [](void* count) { ++*static_cast<int*>(count); }, &frames);

    QElapsedTimer clock;
    clock.start();
    QWidget* board = nullptr;
    while (clock.elapsed() < 20000 && (frames == 0 || !(board = embeddedBoard(viewWindow))))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(frames, 1) << "no first frame";
    ASSERT_NE(board, nullptr) << "the app's board never showed";

    // A little longer: the callback was for one frame only.
    clock.restart();
    while (clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(frames, 1);

    EXPECT_TRUE(isInside(m_display, Window(viewWindow), m_host)) << "the view is not inside the host window";
    EXPECT_FALSE(board->isWindow());
    const QRect area = board->geometry();
    EXPECT_GE(area.left(), 0);
    EXPECT_GE(area.top(), 0);
    EXPECT_LE(area.right(), kWidth - 1);
    EXPECT_LE(area.bottom(), kHeight - 1);
    EXPECT_GT(area.width(), 0);

    if (qEnvironmentVariableIsSet("BENCHLY_ENGINE_SHOT"))
        QProcess::execute(
            QStringLiteral("import"),
            { QStringLiteral("-window"), QString::number(m_host), qEnvironmentVariable("BENCHLY_ENGINE_SHOT") });

    // The app lets go of its window and services when the application object announces its end.
    int announcedEnds = 0;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&announcedEnds] { ++announcedEnds; });
    benchly_view_controller_destroy(controller);
    EXPECT_EQ(announcedEnds, 1);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the engine ends the application object it made";
}

TEST_F(HostWindowFixture, AppLibraryWithoutEntryPointGivesNoViewController)
{
    const BenchlyEngineProject project = projectFor(BENCHLY_NO_ENTRY_APP, {});
    BenchlyEngine* engine = benchly_engine_create(&project);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(benchly_view_controller_create(kWidth, kHeight, engine), nullptr);
    EXPECT_TRUE(benchly_engine_destroy(engine));
}

} // namespace
