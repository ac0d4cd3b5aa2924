#pragma once

#include <QWidget>

class QTimer;

// A small white circular progress indicator: an arc that turns while the widget is shown.
class BusySpinner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 24;
    explicit BusySpinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};
