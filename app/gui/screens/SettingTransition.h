#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class Navigator;
class QWidget;

// The board's way to the settings screen and back: remembers where the board was, gives the window
// the settings screen's size (700 x 500) centred on the screen, opens the settings frame on top,
// and when it closes puts the window back and lets the board refresh.
class SettingTransition {
public:
    static constexpr double kWidth = 700;
    static constexpr double kHeight = 500;

    SettingTransition() = delete;

    // Resolves when the frame has closed and `onReturn` (the board's refresh) has been called.
    // `makePage` builds the frame (a SettingPage when not given).
    static QCoro::Task<> run(Navigator& navigator, std::function<void()> onReturn,
                             std::function<QWidget*()> makePage = {});
};
