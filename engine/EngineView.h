#pragma once

#include <QWidget>

#include <functional>

// The engine's view: a native widget that the host's window holds, with the application's
// window inside it as a child filling it. Tells the engine when it is exposed (a frame can be
// seen) and when its size changed.
class EngineView final : public QWidget {
public:
    EngineView();

    void setExposedCallback(std::function<void()> exposed) { m_exposed = std::move(exposed); }
    void setResizedCallback(std::function<void()> resized) { m_resized = std::move(resized); }
    bool isExposed() const;
    // Asks for a frame; the exposed callback follows when it is drawn.
    void requestFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_exposed;
    std::function<void()> m_resized;
};
