#pragma once

#include <QDialog>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// The question after a time away: the text ("You were away from ... (42 min).") with the
// buttons "Keep as work" and "Count as pause". A small window of its own beside the board,
// not modal: the board stays usable while it is open. It closes after an answer, and when its
// owner closes it because the question no longer holds.
class AwayQuestionDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice {
        KeepAsWork,
        CountAsPause
    };
    using Answered = std::function<void(Choice)>;

    AwayQuestionDialog(const QString& text, QWidget* board);

    // Opens the question beside the board's window; `answered` runs once with the user's choice
    // (not when the dialog closes unanswered). Answers the dialog, owned by the board's window
    // and deleted when it closes; nullptr when the test hook answered.
    static AwayQuestionDialog* open(QWidget* board, const QString& text, Answered answered);

    // Test hook: the next question shows nothing and is answered at once with `choice`. What it
    // asked is kept.
    static void setNextAnswer(Choice choice);
    static QString lastText();

    // Where the question goes: to the right of the board, else to its left, else under it, else
    // over it, inside the screen's available area.
    static QPointF placeBeside(const QRectF& board, const QSizeF& size, const QRectF& screen);

    QString text() const { return m_text; }

signals:
    void answered(AwayQuestionDialog::Choice choice);

private:
    QString m_text;
};
