/*
 * Stands in for a window by keeping its state in public fields: setters write a field and most add
 * their name to calls, getters read the field back, and a test may set or inspect either directly.
 * No call here touches the attached widget or notifies a listener.
 */
#pragma once

#include "platform/IWindowManager.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

// A window manager that only records: its state after each call, and the calls in order
// ("setPosition", "center", "show", ...). The readiness report arrives from the event loop,
// as with a real window.
class FakeWindowManager final : public IWindowManager {
public:
    // Not added to calls. The QPointer does not own the widget and turns null when it is
    // destroyed.
    void attach(QWidget* window) override { m_window = window; }
    QWidget* window() const override { return m_window; }
    void waitUntilReadyToShow(std::function<void()> ready) override;

    void setTitle(const QString& t) override
    {
        title = t;
        calls << "setTitle";
    }
    void setFrameless(bool on) override
    {
        frameless = on;
        calls << "setFrameless";
    }
    bool isFrameless() const override { return frameless; }
    void setAlwaysOnTop(bool on) override
    {
        alwaysOnTop = on;
        calls << "setAlwaysOnTop";
    }
    bool isAlwaysOnTop() const override { return alwaysOnTop; }
    void setOpacity(double o) override
    {
        opacityValue = o;
        calls << "setOpacity";
    }
    double opacity() const override { return opacityValue; }
    void setBackgroundColor(const QColor& c) override
    {
        background = c;
        calls << "setBackgroundColor";
    }
    QColor backgroundColor() const override { return background; }
    void setSkipTaskbar(bool on) override
    {
        skipTaskbar = on;
        calls << "setSkipTaskbar";
    }
    bool isSkipTaskbar() const override { return skipTaskbar; }
    void setResizable(bool on) override
    {
        resizable = on;
        calls << "setResizable";
    }
    bool isResizable() const override { return resizable; }

    void setPosition(const QPointF& p) override
    {
        positionValue = p;
        calls << "setPosition";
    }
    QPointF position() const override { return positionValue; }
    void setSize(const QSizeF& s) override
    {
        sizeValue = s;
        calls << "setSize";
    }
    QSizeF size() const override { return sizeValue; }
    void center() override;

    // Showing also ends the minimized state, while minimize() and restore() leave visible as it
    // was.
    void show() override
    {
        visible = true;
        minimized = false;
        calls << "show";
    }
    bool isVisible() const override { return visible; }
    // Leaves no state behind; the entry in calls is its only trace.
    void focus() override { calls << "focus"; }
    void minimize() override
    {
        minimized = true;
        calls << "minimize";
    }
    bool isMinimized() const override { return minimized; }
    void restore() override
    {
        minimized = false;
        calls << "restore";
    }
    // Only marks the window as not visible; the attached widget and the listeners stay.
    void destroy() override
    {
        visible = false;
        calls << "destroy";
    }

    // Leaves no entry in calls, so a test checks the field instead.
    void setPreventClose(bool on) override { preventClose = on; }
    bool isPreventClose() const override { return preventClose; }
    // The pointer is borrowed, and adding it twice stores it twice. A test reports window events
    // by going through the list itself.
    void addListener(IWindowListener* l) override { listeners.push_back(l); }
    // Drops every copy of the pointer; one that was never added is ignored.
    void removeListener(IWindowListener* l) override { std::erase(listeners, l); }

    QPointF cursorScreenPoint() const override { return cursor; }
    // The point is ignored: there is one screen, whatever the position.
    QRectF screenArea(const QPointF&) const override { return screen; }

    QStringList calls;
    QString title;
    bool frameless = false;
    bool alwaysOnTop = false;
    // Starts below full opacity, so setOpacity(1) shows as a change of state.
    double opacityValue = 0.5;
    QColor background = Qt::white;
    // Starts true, so it is setSkipTaskbar(false) that changes the state.
    bool skipTaskbar = true;
    bool resizable = true;
    // Stays at (0, 0) until setPosition() or center(); a later setSize() does not move it.
    QPointF positionValue;
    QSizeF sizeValue { 700, 500 };
    bool visible = false;
    bool minimized = false;
    bool preventClose = false;
    // Turns true from the event loop, just before the callback given to waitUntilReadyToShow()
    // runs.
    bool ready = false;
    QPointF cursor;
    QRectF screen { 0, 0, 1920, 1080 };
    std::vector<IWindowListener*> listeners;

private:
    QPointer<QWidget> m_window;
};
