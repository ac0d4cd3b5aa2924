#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a round thumb, teal while on. Checkable; a click flips it
// and emits toggled/clicked like any button.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
