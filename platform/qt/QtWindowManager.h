/*
 * Declares a manager that keeps little state of its own: flags, geometry and colours are read back
 * from the widget on each call. What the widget cannot tell is stored here, namely whether the
 * application allows resizing and whether closing is held back. The widget and the listeners
 * belong to others.
 */
#pragma once

#include "platform/IWindowManager.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

// The window manager over a top-level QWidget: window flags, geometry, opacity and an event
// filter that turns the window's events into IWindowListener calls.
class QtWindowManager final : public QObject, public IWindowManager {
public:
    QtWindowManager() = default;
    ~QtWindowManager() override;

    void attach(QWidget* window) override;
    // Null before attach() and after the widget has been deleted; this getter does not throw.
    QWidget* window() const override { return m_window; }
    void waitUntilReadyToShow(std::function<void()> ready) override;

    void setTitle(const QString& title) override;
    void setFrameless(bool frameless) override;
    bool isFrameless() const override;
    void setAlwaysOnTop(bool onTop) override;
    bool isAlwaysOnTop() const override;
    void setOpacity(double opacity) override;
    double opacity() const override;
    void setBackgroundColor(const QColor& color) override;
    QColor backgroundColor() const override;
    void setSkipTaskbar(bool skip) override;
    bool isSkipTaskbar() const override;
    void setResizable(bool resizable) override;
    bool isResizable() const override { return m_resizable; }

    void setPosition(const QPointF& topLeft) override;
    QPointF position() const override;
    void setSize(const QSizeF& size) override;
    QSizeF size() const override;
    void center() override;

    void show() override;
    bool isVisible() const override;
    void focus() override;
    void minimize() override;
    bool isMinimized() const override;
    void restore() override;
    void destroy() override;

    // Only stores the flag, so it works without a window; it is read when the next close event
    // arrives.
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }

    void addListener(IWindowListener* listener) override;
    void removeListener(IWindowListener* listener) override;

    QPointF cursorScreenPoint() const override;
    QRectF screenArea(const QPointF& point) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shared by the setters that switch a window flag; keeps the window's visibility across the
    // change.
    void setFlag(Qt::WindowType flag, bool on);
    template <typename Call> void notifyListeners(Call call);

    // Becomes null by itself when the widget is deleted, after which window calls throw instead of
    // using a dangling pointer.
    QPointer<QWidget> m_window;
    std::vector<IWindowListener*> m_listeners;
    // Decides in setSize() between resize() and setFixedSize().
    bool m_resizable = true;
    bool m_preventClose = false;
    // True only while destroy() is closing the window.
    bool m_destroying = false;
};
