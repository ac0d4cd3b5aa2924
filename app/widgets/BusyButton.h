#pragma once

#include <QPushButton>
#include <QTimer>

// A push button with an icon that turns into a spinning progress indicator (24 × 24)
// while the action it started runs.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& text, const QIcon& icon, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    static constexpr int spinnerSize = 24;

private:
    void drawFrame();

    QIcon m_idleIcon;
    QTimer m_frames;
    int m_angle = 0;
    bool m_busy = false;
};
