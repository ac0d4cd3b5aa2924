/*
 * Adds gaps and fixed parts to the avatar boxes, applying the minimum width before the Windows
 * allowance.
 */
#include "gui/screens/HomeWindowSize.h"

#include <algorithm>

QSizeF HomeWindowSize::calc(int rows, int columns, double boxWidth, double boxHeight, bool windowsAllowance)
{
    const double avatars = columns * (boxWidth + avatarGap);
    double width = std::min(avatars, maxAvatarsWidth) + fixedWidth;
    // One column 50 wide gives 54 + 86 = 140, raised to 180.
    if (width < minWidth)
        width = minWidth;
    rows = std::max(rows, 1);
    double height = rows * (boxHeight + rowGap) + fixedHeight;
    if (windowsAllowance) {
        width += windowsExtraWidth;
        height += windowsExtraHeight;
    }
    return { width, height };
}
