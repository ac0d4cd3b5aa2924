#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// A question with the buttons "Yes" and "No", spread evenly, opened modal over its parent's window
// and awaited. Title and text are plain text; either may be empty, and is then not shown.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, QWidget* parent);

    // Resolves true for "Yes"; false for "No", for closing the dialog, and when the parent goes.
    static QCoro::Task<bool> ask(QWidget* parent, QString title, QString text = {});

    // Test hook: the next ask() shows nothing and answers `yes` at once. What it was asked is kept.
    static void setNextAnswer(bool yes);
    static QString lastTitle();
    static QString lastText();
};
