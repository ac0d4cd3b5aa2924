// Where the question after a time away goes: beside the board on the side with room, inside the
// screen's available area.
#include "gui/widgets/AwayQuestionDialog.h"

#include <gtest/gtest.h>

namespace {

TEST(AwayQuestionDialogTest, GoesBesideTheBoardWhereThereIsRoom)
{
    struct Case {
        const char* name;
        QRectF board;
        QPointF expected;
    };
    const QSizeF size(260, 90);
    const QRectF screen(0, 30, 1920, 1050); // a panel above
    const Case cases[] = {
        { "right", { 100, 200, 400, 150 }, { 508, 200 } },
        { "left at the right edge", { 1500, 200, 400, 150 }, { 1232, 200 } },
        { "top clamped into the screen", { 100, 0, 400, 150 }, { 508, 30 } },
        { "bottom kept on the screen", { 100, 1000, 400, 150 }, { 508, 990 } },
        { "below a board as wide as the screen", { 0, 200, 1920, 150 }, { 0, 358 } },
        { "above a wide board at the bottom", { 0, 950, 1920, 130 }, { 0, 852 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwayQuestionDialog::placeBeside(c.board, size, screen), c.expected) << c.name;
}

} // namespace
