#pragma once

#include <QPointF>
#include <QWidget>

class QLabel;
class QToolButton;

// The board's header, one row: on Linux and Windows the close and minimise buttons, then the
// settings button (red with outward arrows while the board is dragged), the new-version mark
// and the version. The whole header is the handle the window is dragged by; a press becomes a
// drag once the pointer has moved the platform's drag distance, so a plain click changes nothing.
class HomeHeader final : public QWidget {
    Q_OBJECT
public:
    // Height of the header strip.
    static constexpr int stripHeight = 30;
    static constexpr int windowButtonSize = 22;
    static constexpr int settingsButtonWidth = 28;
    static constexpr int settingsButtonHeight = 24;
    static constexpr int newVersionDotSize = 10;

    explicit HomeHeader(QWidget* parent = nullptr);

    void setDragging(bool dragging);
    void setNewVersionAvailable(bool available);
    void setVersion(const QString& version);

    QToolButton* closeButton() const { return m_close; }
    QToolButton* minimizeButton() const { return m_minimize; }
    QToolButton* settingsButton() const { return m_settings; }
    QToolButton* newVersionDot() const { return m_newVersion; }
    QLabel* versionLabel() const { return m_version; }

signals:
    void closeClicked();
    void minimizeClicked();
    void settingsClicked();
    void newVersionClicked();
    // The pointer, pressed on the header at `offset` from the window's top-left corner, has
    // moved at least the platform's drag distance: the drag begins.
    void dragStarted(QPointF offset);
    void dragMoved();
    void dragEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QToolButton* m_close = nullptr;
    QToolButton* m_minimize = nullptr;
    QToolButton* m_settings = nullptr;
    QToolButton* m_newVersion = nullptr;
    QLabel* m_version = nullptr;
    bool m_dragging = false;
    bool m_styled = false;
    bool m_pressed = false;
    // The pointer has moved far enough while pressed for the press to be a drag.
    bool m_dragStarted = false;
    QPointF m_pressAt;
};
