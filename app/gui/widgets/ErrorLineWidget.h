#pragma once

#include <QWidget>

class QLabel;

// A yellow warning icon followed by "Error: " and the text of the last failure, in red.
// Hidden while there is no failure to show.
class ErrorLineWidget : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLineWidget(QWidget* parent = nullptr);

    // Shows "Error: " + text; an empty text hides the line.
    void setErrorText(const QString& text);
    // The whole line as shown ("" while hidden).
    QString shownText() const;

private:
    QLabel* m_text;
};
