// The Qt window manager's own behaviour beyond the start-up: window events to listeners and
// the close hook.
#include "platform/qt/QtWindowManager.h"

#include "platform/IWindowListener.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A QtWindowManager is attached to a plain widget, and a listener writes its callbacks down as
// words. SetUp gives the window a known place and size, waits until it is exposed and then clears
// the list, so that events already recorded during set-up do not count. Tests that depend on moves
// and resizes let the event loop run before they look at the list.
class RecordingListener : public IWindowListener {
public:
    QStringList events;
    void onWindowMoved() override { events << "moved"; }
    void onWindowResized() override { events << "resized"; }
    void onWindowMinimize() override { events << "minimize"; }
    void onWindowRestore() override { events << "restore"; }
    void onWindowClose() override { events << "close"; }
};

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new QWidget;
        manager.attach(window);
        manager.addListener(&listener);
        manager.setResizable(false);
        manager.setPosition({ 50, 60 });
        manager.setSize({ 200, 100 });
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        listener.events.clear();
    }
    // The QPointer turns null if the widget is already gone, and deleting null does nothing. The
    // manager and the listener are members, so they still exist while the widget is destroyed.
    void TearDown() override { delete window.data(); }

    QtWindowManager manager;
    RecordingListener listener;
    QPointer<QWidget> window;
};

TEST_F(WindowManagerTest, MovesAndResizesReachListenersUntilRemoved)
{
    manager.setPosition({ 70, 80 });
    manager.setSize({ 250, 120 });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listener.events.contains("moved") && listener.events.contains("resized"); }, 2000));
    EXPECT_EQ(manager.position(), QPointF(70, 80));
    EXPECT_EQ(manager.size(), QSizeF(250, 120));
    // SetUp fixed the window at 200 by 100, so the later setSize has to move the minimum along to
    // 250 by 120.
    EXPECT_EQ(window->minimumSize(), QSize(250, 120)) << "still not resizable by the user";

    manager.removeListener(&listener);
    listener.events.clear();
    manager.setPosition({ 10, 10 });
    QTest::qWait(20);
    EXPECT_TRUE(listener.events.isEmpty());
}

TEST_F(WindowManagerTest, CloseRequestWhilePreventedAsksTheApplicationAndKeepsTheWindow)
{
    manager.setPreventClose(true);
    // QWidget::close returns false when the close event is ignored.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(listener.events, QStringList { "close" });

    // The application itself may still close it.
    manager.destroy();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(listener.events, QStringList { "close" });
}

TEST_F(WindowManagerTest, FlagChangesKeepAVisibleWindowVisible)
{
    // Qt's setWindowFlags hides a visible widget, so a flag change made through it has to show the
    // window again.
    manager.setAlwaysOnTop(true);
    manager.setFrameless(true);
    EXPECT_TRUE(manager.isAlwaysOnTop());
    EXPECT_TRUE(manager.isFrameless());
    EXPECT_TRUE(window->isVisible());
    manager.setSkipTaskbar(true);
    EXPECT_TRUE(manager.isSkipTaskbar());
    manager.setSkipTaskbar(false);
    EXPECT_FALSE(manager.isSkipTaskbar());
    EXPECT_TRUE(manager.isAlwaysOnTop()) << "other flags survive";
    EXPECT_TRUE(window->isVisible());
}

} // namespace
