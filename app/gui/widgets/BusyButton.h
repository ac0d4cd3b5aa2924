#pragma once

#include <QPushButton>

class ProgressRing;

// A push button whose icon is replaced by a spinning progress ring (24 × 24) while the
// action it started runs.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& text, const QIcon& icon, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRing();

    QIcon m_idleIcon;
    QIcon m_blankIcon;
    ProgressRing* m_ring;
    bool m_busy = false;
};
