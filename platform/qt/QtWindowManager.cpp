/*
 * Drives one attached widget as the application's window. Window calls go through require(), which
 * throws when nothing is attached, and on to the widget; events travel the other way, from the
 * widget through eventFilter() to the registered listeners. So attach() comes first, while
 * destroy(), the listener list and the screen queries also work without a window. Both directions
 * meet when closing: eventFilter() holds a close back while m_preventClose is set, and destroy()
 * raises m_destroying to get past it.
 */
#include "QtWindowManager.h"

#include "platform/IWindowListener.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {
QWidget& require(QWidget* window)
{
    if (!window)
        throw std::logic_error("window manager: no window attached");
    return *window;
}
} // namespace

QtWindowManager::~QtWindowManager()
{
    // The QPointer is already null here when the widget was deleted before the manager.
    if (m_window)
        m_window->removeEventFilter(this);
}

// Moves the event filter from the old window to the new one; null only detaches. Listeners and the
// stored flags carry over, but nothing is applied to the new window here.
void QtWindowManager::attach(QWidget* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void QtWindowManager::waitUntilReadyToShow(std::function<void()> ready)
{
    QWidget& window = require(m_window);
    // Only these three state bits are cleared; the others, such as the active state, stay.
    window.setWindowState(window.windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    // Runs on a later turn of the event loop, not inside this call. The window is the timer's
    // context, so the callback is dropped if the window is deleted first.
    QTimer::singleShot(0, &window, std::move(ready));
}

void QtWindowManager::setTitle(const QString& title) { require(m_window).setWindowTitle(title); }

void QtWindowManager::setFlag(Qt::WindowType flag, bool on)
{
    QWidget& window = require(m_window);
    // An unchanged flag must not reach setWindowFlag(), which would hide a visible window for
    // nothing.
    if (window.windowFlags().testFlag(flag) == on)
        return;
    // Changing a window flag hides the native window; show it again as it was.
    const bool wasVisible = window.isVisible();
    window.setWindowFlag(flag, on);
    if (wasVisible)
        window.show();
}

void QtWindowManager::setFrameless(bool frameless) { setFlag(Qt::FramelessWindowHint, frameless); }
bool QtWindowManager::isFrameless() const { return require(m_window).windowFlags().testFlag(Qt::FramelessWindowHint); }
void QtWindowManager::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }
bool QtWindowManager::isAlwaysOnTop() const
{
    return require(m_window).windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
void QtWindowManager::setOpacity(double opacity) { require(m_window).setWindowOpacity(opacity); }
double QtWindowManager::opacity() const { return require(m_window).windowOpacity(); }

void QtWindowManager::setBackgroundColor(const QColor& color)
{
    QWidget& window = require(m_window);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, color);
    window.setPalette(palette);
    // Makes Qt fill the widget with the palette's Window colour before its own painting.
    window.setAutoFillBackground(true);
}

QColor QtWindowManager::backgroundColor() const { return require(m_window).palette().color(QPalette::Window); }
// A tool window has no task-bar entry.
void QtWindowManager::setSkipTaskbar(bool skip) { setFlag(Qt::Tool, skip); }
bool QtWindowManager::isSkipTaskbar() const
{
    // Qt::Tool shares bits with other window types such as Dialog, so the whole type field is
    // compared instead of testing single bits.
    return (require(m_window).windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
}

void QtWindowManager::setResizable(bool resizable)
{
    QWidget& window = require(m_window);
    m_resizable = resizable;
    if (resizable) {
        // Undoes setFixedSize(), which sets the minimum and maximum to the same size. Other limits
        // set on the widget are replaced as well.
        window.setMinimumSize(0, 0);
        window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        window.setFixedSize(window.size());
    }
}

void QtWindowManager::setPosition(const QPointF& topLeft) { require(m_window).move(topLeft.toPoint()); }

// For a top-level widget pos() includes the window frame, which matches what move() takes in
// setPosition().
QPointF QtWindowManager::position() const { return require(m_window).pos(); }

void QtWindowManager::setSize(const QSizeF& size)
{
    QWidget& window = require(m_window);
    const QSize pixels = size.toSize();
    if (m_resizable)
        window.resize(pixels);
    else
        window.setFixedSize(pixels); // only the application sizes a window that is not resizable
}

QSizeF QtWindowManager::size() const { return require(m_window).size(); }

void QtWindowManager::center()
{
    QWidget& window = require(m_window);
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame size counts the title bar and borders too, so the window is centred as the user
    // sees it. With an area at x 60, 1860 wide, and a frame 300 wide, x becomes 60 + 1560 / 2 =
    // 840.
    const QSize frame = window.frameGeometry().size();
    window.move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void QtWindowManager::show()
{
    QWidget& window = require(m_window);
    // show() alone would keep the minimized state. Only that bit is cleared, so a maximized window
    // comes back maximized.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

bool QtWindowManager::isVisible() const { return require(m_window).isVisible(); }

void QtWindowManager::focus()
{
    QWidget& window = require(m_window);
    window.raise();
    window.activateWindow();
}

void QtWindowManager::minimize() { require(m_window).showMinimized(); }
bool QtWindowManager::isMinimized() const { return require(m_window).isMinimized(); }

// Unlike show(), this does not raise or activate the window explicitly.
void QtWindowManager::restore()
{
    QWidget& window = require(m_window);
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

void QtWindowManager::destroy()
{
    if (!m_window)
        return;
    // close() delivers the close event before it returns, so the flag needs to be set only around
    // this call. It lets the close through in eventFilter() and keeps onWindowClose() from being
    // called.
    m_destroying = true;
    m_window->close();
    m_destroying = false;
}

void QtWindowManager::addListener(IWindowListener* listener)
{
    // A listener added twice is kept once and so gets one call for each event. The pointers are
    // not owned: a listener must be removed before it is deleted.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void QtWindowManager::removeListener(IWindowListener* listener) { std::erase(m_listeners, listener); }

QPointF QtWindowManager::cursorScreenPoint() const { return QCursor::pos(); }

QRectF QtWindowManager::screenArea(const QPointF& point) const
{
    // A point outside the screens falls back to the primary screen; without a screen the result is
    // an empty rectangle. The available geometry leaves out task bars and docks where the platform
    // reports them.
    QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

// Calls go to a copy of the list, in the order of registration. A listener removed during the
// round is still called in it, so it must stay alive until the round ends.
template <typename Call> void QtWindowManager::notifyListeners(Call call)
{
    // A listener may remove itself while being called.
    const auto listeners = m_listeners;
    for (IWindowListener* listener : listeners)
        call(*listener);
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move: notifyListeners([](IWindowListener& l) { l.onWindowMoved(); }); break;
    case QEvent::Resize: notifyListeners([](IWindowListener& l) { l.onWindowResized(); }); break;
    case QEvent::WindowActivate: notifyListeners([](IWindowListener& l) { l.onWindowFocus(); }); break;
    case QEvent::WindowDeactivate: notifyListeners([](IWindowListener& l) { l.onWindowBlur(); }); break;
    case QEvent::WindowStateChange: {
        // The event carries the old state and the window already has the new one. Going from
        // maximized to minimized reports a minimize; going from normal to maximized leaves both
        // values false and reports nothing.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState().testFlag(Qt::WindowMinimized);
        const bool now = m_window->windowState().testFlag(Qt::WindowMinimized);
        if (!was && now)
            notifyListeners([](IWindowListener& l) { l.onWindowMinimize(); });
        else if (was && !now)
            notifyListeners([](IWindowListener& l) { l.onWindowRestore(); });
        break;
    }
    case QEvent::Close:
        // Returning true keeps the event from the widget, and ignoring it makes close() leave the
        // window open. The listeners then decide what happens, for example by calling destroy().
        if (m_preventClose && !m_destroying) {
            event->ignore();
            notifyListeners([](IWindowListener& l) { l.onWindowClose(); });
            return true;
        }
        break;
    default: break;
    }
    // The other events are only observed and go on to the widget.
    return false;
}
