#pragma once

#include <QDialog>

#include <functional>
#include <optional>

// A confirmation with "Yes" and "No" side by side. ask() opens it without blocking; the
// answer comes through the callback ("No" or closing the dialog answers false). The
// callback runs on the dialog's own answer, so its captures must guard against a receiver
// that went away in the meantime.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = std::function<void(bool)>;

    static void ask(QWidget* parent, const QString& title, Answer answer);

    // Tests: the next ask() shows no dialog, records its title and answers `answer` at once.
    static void setNextAnswer(bool answer);
    // Title of the last dialog asked (shown or answered by the hook).
    static QString lastTitle();

private:
    ConfirmDialog(QWidget* parent, const QString& title, Answer answer);
};
