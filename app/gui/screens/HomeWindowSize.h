#pragma once

#include <QSizeF>

// The board's window follows its teams (rows) and its longest team (columns). All sizes are
// logical pixels.
class HomeWindowSize {
public:
    // Gap added to each avatar's width.
    static constexpr double avatarGap = 4;
    // Cap on the avatars' total width.
    static constexpr double maxAvatarsWidth = 700;
    // Width beside the avatars: the timer button with its column of icons (70) and the margins (16).
    static constexpr double fixedWidth = 70 + 16;
    static constexpr double minWidth = 180;
    // Gap added to each row's height (the team-name strip and spacing).
    static constexpr double rowGap = 15;
    // Height of the header.
    static constexpr double fixedHeight = 33;
    // Allowance for the native frame, on Windows only.
    static constexpr double windowsExtraWidth = 15;
    static constexpr double windowsExtraHeight = 5;

#ifdef Q_OS_WIN
    static constexpr bool onWindows = true;
#else
    static constexpr bool onWindows = false;
#endif

    // The window size for `rows` teams whose longest row has `columns` avatars, with avatar boxes of
    // boxWidth x boxHeight. Fewer than one row counts as one.
    static QSizeF calc(int rows, int columns, double boxWidth, double boxHeight, bool windowsAllowance = onWindows);
};
