#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class LongPressFilter;

// The work-timer button of a team row: a 60 x 30 button in the timer's colour with the work
// time in black, and, only while a pause runs, a row of an orange pause icon and the pause
// time under it. A click reports pressed(); holding the button reports longPressed() instead
// (LongPressFilter). Setting an unchanged value repaints nothing.
class TimerButtonWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 60;
    static constexpr int buttonHeight = 30;
    static constexpr int labelWidth = 47;
    static constexpr int textPixelSize = 15;
    static constexpr int pauseIconSize = 12;
    static constexpr int pausePixelSize = 10;

    explicit TimerButtonWidget(QWidget* parent = nullptr);

    void setText(const QString& text);
    // Nothing hides the pause row.
    void setPauseText(const std::optional<QString>& pauseText);
    void setColor(const QColor& color);

    QString text() const;
    std::optional<QString> pauseText() const;
    QColor color() const { return m_color; }
    QPushButton* button() const { return m_button; }

signals:
    void pressed();
    void longPressed();

private:
    QPushButton* m_button;
    QWidget* m_pauseRow;
    QLabel* m_pauseText;
    LongPressFilter* m_longPress;
    QColor m_color;
};
