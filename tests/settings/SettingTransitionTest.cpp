// The way to the settings screen and back, and the frame itself.
#include "SettingFixture.h"

#include "core/models/GlobalVar.h"
#include "gui/widgets/Navigator.h"
#include "gui/screens/SettingPage.h"
#include "gui/screens/SettingTransition.h"
#include "core/async/Unwaited.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace {

// Drives the settings screen through a Navigator and the fixture's window manager. SetUp()
// installs a blank root page in place of the board and gives the window a known place and size;
// openFrame() then puts the settings frame on top. A click on a back button, or navigator.pop(),
// leads back to the root. The callback handed over in openFrame() fills refreshes and
// positionAtRefresh, which show whether the refresh ran and where the window stood at that moment.
class SettingTransitionTest : public SettingFixture {
protected:
    void SetUp() override
    {
        // Overriding SetUp() replaces the base version, so it has to be called here, before the
        // lines that use the platform it provides.
        SettingFixture::SetUp();
        navigator.addRoute(QStringLiteral("/"), [] { return new QWidget; });
        navigator.resetTo(QStringLiteral("/"));
        // Place and size differ from what the settings screen uses, so a restored or changed value
        // cannot be mistaken for an untouched one.
        platform.windowManager.positionValue = QPointF(120, 40);
        platform.windowManager.sizeValue = QSizeF(400, 85);
        GlobalVar::instance().isHomeScreen = true;
    }

    SettingPage* openFrame()
    {
        // Nothing processes events between this call and the topPage() below, so run() must have
        // put the page on top before it first suspends.
        startUnwaited(SettingTransition::run(
            navigator,
            [this] {
                ++refreshes;
                // Sampled inside the callback, because a look at the window afterwards could not
                // tell whether it moved before or after the refresh.
                positionAtRefresh = platform.windowManager.positionValue;
            },
            [this] { return new SettingPage(*logger); }));
        return qobject_cast<SettingPage*>(navigator.topPage());
    }

    Navigator navigator;
    int refreshes = 0;
    QPointF positionAtRefresh;
};

TEST_F(SettingTransitionTest, OpensCentredAt700x500AndReturnsToTheBoardsPlaceBeforeTheRefresh)
{
    SettingPage* frame = openFrame();
    ASSERT_NE(frame, nullptr);
    auto& window = platform.windowManager;
    EXPECT_EQ(window.sizeValue, QSizeF(700, 500));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("center")));
    // A window centred at 400x85 and enlarged afterwards would no longer sit in the middle, hence
    // the order.
    EXPECT_LT(window.calls.indexOf(QStringLiteral("setSize")), window.calls.indexOf(QStringLiteral("center")));
    EXPECT_FALSE(GlobalVar::instance().isHomeScreen);
    EXPECT_EQ(GlobalVar::instance().homeWindowPosition, QPointF(120, 40));

    // The user drags the settings window elsewhere, then goes back.
    window.positionValue = QPointF(600, 300);
    frame->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(GlobalVar::instance().isHomeScreen);
    EXPECT_EQ(window.positionValue, QPointF(120, 40));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(positionAtRefresh, QPointF(120, 40)) << "the refresh ran before the window was back";
}

TEST_F(SettingTransitionTest, EveryPageHasABackButtonThatClosesTheFrame)
{
    // Going back closes the frame, so each tab needs a fresh one; the refresh count therefore runs
    // 1, 2, 3, 4.
    for (int tab = 0; tab < 4; ++tab) {
        SettingPage* frame = openFrame();
        frame->tabBar()->setCurrentIndex(tab);
        QWidget* page = frame->pages()->currentWidget();
        // Searched within the current page, since a search of the whole frame could find another
        // tab's button.
        auto* back = page->findChild<QPushButton*>(QStringLiteral("backButton"));
        ASSERT_NE(back, nullptr) << "tab " << tab;
        EXPECT_EQ(back->text(), QStringLiteral("Back"));
        back->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(navigator.depth(), 1) << "tab " << tab;
        EXPECT_EQ(refreshes, tab + 1);
    }
}

TEST_F(SettingTransitionTest, FrameHasItsTitleAndFourTabsAndOpensOnGeneralEveryTime)
{
    SettingPage* frame = openFrame();
    QTabBar* tabs = frame->tabBar();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Team"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Stat"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Logs"));
    EXPECT_EQ(frame->pages()->widget(0)->objectName(), QStringLiteral("SettingGeneralPage"));
    EXPECT_EQ(frame->pages()->widget(1)->objectName(), QStringLiteral("SettingTeamPage"));
    EXPECT_EQ(frame->pages()->widget(2)->objectName(), QStringLiteral("SettingStatPage"));
    EXPECT_EQ(frame->pages()->widget(3)->objectName(), QStringLiteral("SettingLogPage"));
    EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("settingTitleBar"))->height(), 70);

    // Leaves the frame on the last tab, so the reopened one can be shown not to remember it.
    tabs->setCurrentIndex(3);
    EXPECT_EQ(frame->pages()->currentIndex(), 3);
    // Dragging sideways over the page does not change the tab.
    frame->resize(700, 500);
    QWidget* page = frame->pages()->currentWidget();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(600, 200));
    QTest::mouseMove(page, QPoint(100, 200));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_EQ(frame->pages()->currentIndex(), 3);
    navigator.pop();
    QCoreApplication::processEvents();

    SettingPage* again = openFrame();
    EXPECT_EQ(again->tabBar()->currentIndex(), 0);
    EXPECT_EQ(again->pages()->currentIndex(), 0);
}

} // namespace
