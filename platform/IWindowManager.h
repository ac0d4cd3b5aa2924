#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class IWindowListener;
class QWidget;

// The board's native window, as the application sees it. Geometry is in logical pixels;
// the position is the top-left corner of the window. Implementations keep their own
// resources; callers never take ownership of anything they get from here.
class IWindowManager {
public:
    virtual ~IWindowManager() = default;

    // Makes `window` the managed native window (the top-level widget of the screen tree).
    virtual void attach(QWidget* window) = 0;
    virtual QWidget* window() const = 0;

    // Prepares the window to be shown (leaves full screen, un-maximises, restores a minimised
    // window) and calls `ready` once, from the event loop, when that is done.
    virtual void waitUntilReadyToShow(std::function<void()> ready) = 0;

    virtual void setTitle(const QString& title) = 0;
    virtual void setFrameless(bool frameless) = 0;
    virtual bool isFrameless() const = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    virtual void setOpacity(double opacity) = 0;
    virtual double opacity() const = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual QColor backgroundColor() const = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual bool isSkipTaskbar() const = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual bool isResizable() const = 0;

    virtual void setPosition(const QPointF& topLeft) = 0;
    virtual QPointF position() const = 0;
    virtual void setSize(const QSizeF& size) = 0;
    virtual QSizeF size() const = 0;
    // Centres the window, at its current size, on the screen it is on.
    virtual void center() = 0;

    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    // Closes the window for good, without asking the close hook.
    virtual void destroy() = 0;

    // While on, a close request does not close the window but calls onWindowClose.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    virtual void addListener(IWindowListener* listener) = 0;
    virtual void removeListener(IWindowListener* listener) = 0;

    // The pointer's position on the screen, and the available area of the screen at a point.
    virtual QPointF cursorScreenPoint() const = 0;
    virtual QRectF screenArea(const QPointF& point) const = 0;
};
