#pragma once

#include "platform/IWindowManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The window manager the application receives from the engine: the one the window-manager
// plug-in registered, with the application's window kept inside the engine's view as a child
// widget. Whatever the application does to its window, the window stays the view's child at
// its top-left corner; the native top-level window around the view belongs to the host.
class EmbeddedWindowManager final : public IWindowManager {
public:
    EmbeddedWindowManager(IWindowManager& inner, QWidget& view, std::function<void(QWidget*)> shown);

    // Puts the application's window back into the view, filling it as far as the window's
    // own size limits allow.
    void embed();

    void attach(QWidget* window) override;
    QWidget* window() const override { return m_inner.window(); }
    void waitUntilReadyToShow(std::function<void()> ready) override;

    void setTitle(const QString& title) override { m_inner.setTitle(title); }
    void setFrameless(bool frameless) override;
    bool isFrameless() const override { return m_inner.isFrameless(); }
    void setAlwaysOnTop(bool onTop) override;
    bool isAlwaysOnTop() const override { return m_inner.isAlwaysOnTop(); }
    void setOpacity(double opacity) override { m_inner.setOpacity(opacity); }
    double opacity() const override { return m_inner.opacity(); }
    void setBackgroundColor(const QColor& color) override { m_inner.setBackgroundColor(color); }
    QColor backgroundColor() const override { return m_inner.backgroundColor(); }
    void setSkipTaskbar(bool skip) override;
    bool isSkipTaskbar() const override { return m_inner.isSkipTaskbar(); }
    void setResizable(bool resizable) override;
    bool isResizable() const override { return m_inner.isResizable(); }

    void setPosition(const QPointF& topLeft) override;
    QPointF position() const override { return m_inner.position(); }
    void setSize(const QSizeF& size) override;
    QSizeF size() const override { return m_inner.size(); }
    void center() override;

    void show() override;
    bool isVisible() const override { return m_inner.isVisible(); }
    void focus() override { m_inner.focus(); }
    void minimize() override { m_inner.minimize(); }
    bool isMinimized() const override { return m_inner.isMinimized(); }
    void restore() override;
    void destroy() override { m_inner.destroy(); }

    void setPreventClose(bool prevent) override { m_inner.setPreventClose(prevent); }
    bool isPreventClose() const override { return m_inner.isPreventClose(); }

    void addListener(IWindowListener* listener) override { m_inner.addListener(listener); }
    void removeListener(IWindowListener* listener) override { m_inner.removeListener(listener); }

    QPointF cursorScreenPoint() const override { return m_inner.cursorScreenPoint(); }
    QRectF screenArea(const QPointF& point) const override { return m_inner.screenArea(point); }

private:
    IWindowManager& m_inner;
    QWidget& m_view;
    std::function<void(QWidget*)> m_shown;
};
