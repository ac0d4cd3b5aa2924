// The timer button as drawn: its size, font and figures, the pause row, and a tap told apart
// from a long press.
#include "BoardFixture.h"

#include "gui/widgets/TimerButtonWidget.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using TimerButtonTest = BoardTest;

TEST_F(TimerButtonTest, SizeFontAndPauseRow)
{
    TimerButtonWidget widget;
    widget.setText(QStringLiteral("01:30"));
    widget.show();
    QPushButton* button = widget.findChild<QPushButton*>(QStringLiteral("timerButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->size(), QSize(60, 30));
    EXPECT_EQ(button->text(), "01:30");
    EXPECT_EQ(button->accessibleName(), "01:30");
    EXPECT_EQ(QFontInfo(button->font()).family(), "Roboto");
    EXPECT_EQ(button->font().pixelSize(), 15);
    // Tabular figures: every digit takes the same width, so a counting clock does not jump.
    const QFontMetrics metrics(button->font());
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(metrics.horizontalAdvance(QChar::fromLatin1(digit)), metrics.horizontalAdvance(QLatin1Char('0')));
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("59:59")), TimerButtonWidget::labelWidth);

    QWidget* pauseRow = widget.findChild<QWidget*>(QStringLiteral("timerPauseRow"));
    ASSERT_TRUE(pauseRow);
    EXPECT_FALSE(pauseRow->isVisible());
    EXPECT_FALSE(widget.pauseText());
    widget.setPauseText(QStringLiteral("00:45"));
    EXPECT_TRUE(pauseRow->isVisible());
    EXPECT_EQ(widget.pauseText(), QStringLiteral("00:45"));
    widget.setPauseText(std::nullopt);
    EXPECT_FALSE(pauseRow->isVisible());
}

TEST_F(TimerButtonTest, TapAndLongPress)
{
    TimerButtonWidget widget;
    widget.show();
    QPushButton* button = widget.findChild<QPushButton*>(QStringLiteral("timerButton"));
    QSignalSpy pressed(&widget, &TimerButtonWidget::pressed);
    QSignalSpy longPressed(&widget, &TimerButtonWidget::longPressed);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(longPressed.count(), 0);

    QTest::mousePress(button, Qt::LeftButton);
    clock->advanceMs(600);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(longPressed.count(), 1);

    // Held long enough for the timer to report it: one long press, no click at the release.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return longPressed.count() == 2; }, 2000));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(longPressed.count(), 2);
}
