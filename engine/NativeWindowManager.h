#pragma once

#include "platform/IBadge.h"
#include "platform/IWindowManager.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TaskbarOverlay;

// The window manager the application receives from the engine on Windows: the host's native
// window is the board's window. Size, position, opacity (a layered window), always-on-top,
// task-bar entry, frame, minimise and focus act on that window, in the application's logical
// pixels; the application's widget fills the engine's view inside it. The host's top-level
// messages come in through handleMessage, which turns them into the listeners' events and asks
// the application before the window closes.
class NativeWindowManager final : public IWindowManager, public IBadge {
public:
    // inner: the plug-in's window manager, which keeps the application's widget; view: the
    // engine's view inside the host's window; shown: called once the board is shown.
    NativeWindowManager(IWindowManager& inner, QWidget& view, std::uintptr_t hostWindow,
                        std::function<void(QWidget*)> shown);
    ~NativeWindowManager() override;

    // A message of the host's window. True when it is handled here, with its answer in *result.
    bool handleMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, std::intptr_t* result);
    // Puts the application's widget into the view, filling it.
    void embed();
    // The application asked to end the process: the close that follows is not asked about.
    void closeForExit();

    void attach(QWidget* window) override;
    QWidget* window() const override { return m_inner.window(); }
    void waitUntilReadyToShow(std::function<void()> ready) override;

    void setTitle(const QString& title) override;
    void setFrameless(bool frameless) override;
    bool isFrameless() const override;
    void setAlwaysOnTop(bool onTop) override;
    bool isAlwaysOnTop() const override;
    void setOpacity(double opacity) override;
    double opacity() const override { return m_opacity; }
    void setBackgroundColor(const QColor& color) override { m_inner.setBackgroundColor(color); }
    QColor backgroundColor() const override { return m_inner.backgroundColor(); }
    void setSkipTaskbar(bool skip) override;
    bool isSkipTaskbar() const override;
    void setResizable(bool resizable) override;
    bool isResizable() const override;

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

    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }

    void addListener(IWindowListener* listener) override;
    void removeListener(IWindowListener* listener) override;

    QPointF cursorScreenPoint() const override;
    QRectF screenArea(const QPointF& point) const override;

    // The badge on the window's task-bar button (an overlay icon).
    void setLabel(const QString& label) override;

private:
    double scale() const;
    void applyFrame();
    template <typename Call> void notify(Call call);

    IWindowManager& m_inner;
    QWidget& m_view;
    std::uintptr_t m_host;
    std::function<void(QWidget*)> m_shown;
    std::vector<IWindowListener*> m_listeners;
    double m_opacity = 1.0;
    bool m_frameless = false;
    bool m_resizable = true;
    bool m_preventClose = false;
    bool m_closingForExit = false;
    std::unique_ptr<TaskbarOverlay> m_overlay;
};
