#pragma once

#include <QWidget>

// Keeps `board` inside `view` as a child widget filling it: the application may make its
// window a top-level one again, and the view's size follows the native window's.
inline void embedInView(QWidget& view, QWidget* board)
{
    if (!board)
        return;
    if (board->parentWidget() != &view || board->isWindow()) {
        // Reparenting hides a widget: show it again if it was shown.
        const bool shown = board->isVisible();
        board->setParent(&view, (board->windowFlags() & ~Qt::WindowType_Mask) | Qt::Widget);
        if (shown)
            board->show();
    }
    const QRect fill = view.rect();
    if (board->geometry() != fill)
        board->setGeometry(fill);
}
