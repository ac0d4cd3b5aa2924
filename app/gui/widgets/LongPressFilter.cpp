/*
 * Turns the left-button events of one widget into at most one verdict per press: a press arms a
 * single-shot timer, and its timeout or the release decides. Both ways to a long press meet in
 * report(), whose m_reported flag keeps the release from reporting the same press again.
 */
#include "gui/widgets/LongPressFilter.h"

#include "core/time/Clock.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

LongPressFilter::LongPressFilter(QWidget* target)
    : QObject(target)
    , m_target(target)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(longPressMs);
    connect(m_timer, &QTimer::timeout, this, &LongPressFilter::report);
    target->installEventFilter(this);
}

bool LongPressFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_down = true;
            m_reported = false;
            m_downAtMs = Clock::instance().monotonicMs();
            m_timer->start();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_down) {
            m_down = false;
            m_timer->stop();
            // The timeout can be late when the event loop is busy: a release 520 ms after the
            // press still becomes a long press here. A release after 300 ms outside the widget
            // reports nothing.
            if (!m_reported && Clock::instance().monotonicMs() - m_downAtMs >= longPressMs)
                report();
            else if (!m_reported && m_target->rect().contains(mouse->position().toPoint()))
                emit tapped();
        }
    } else if (event->type() == QEvent::MouseMove && m_down && m_reported) {
        // A button pressed down again by a move would take the release as a click.
        return true;
    }
    return false;
}

void LongPressFilter::cancel()
{
    // With m_down cleared, the release that follows fails its check and stays silent.
    m_down = false;
    m_timer->stop();
}

void LongPressFilter::report()
{
    m_reported = true;
    m_timer->stop();
    // A button must not take the release that follows as a click.
    if (auto* button = qobject_cast<QAbstractButton*>(m_target))
        button->setDown(false);
    emit longPressed();
}
