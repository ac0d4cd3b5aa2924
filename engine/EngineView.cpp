/*
 * Turns the native window's expose and update events into the exposed callback, and the widget's
 * size changes into the resized one.
 */
#include "EngineView.h"

#include <QEvent>
#include <QWindow>

EngineView::EngineView()
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NativeWindow);
    // Asking for the id creates the native window; windowHandle() would be null on the next line
    // without it.
    winId();
    windowHandle()->installEventFilter(this);
}

bool EngineView::isExposed() const { return windowHandle() && windowHandle()->isExposed(); }

void EngineView::requestFrame()
{
    if (windowHandle())
        windowHandle()->requestUpdate();
}

bool EngineView::eventFilter(QObject* watched, QEvent* event)
{
    // Expose is also sent when the window becomes hidden, hence the isExposed() check.
    if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)
        && isExposed() && m_exposed)
        m_exposed();
    return QWidget::eventFilter(watched, event);
}

void EngineView::resizeEvent(QResizeEvent*)
{
    if (m_resized)
        m_resized();
}
