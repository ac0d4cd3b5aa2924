/*
 * Asks a yes/no question and hands the result to a callback exactly once. ask() either uses up a
 * preset answer and calls back before it returns, or opens a dialog that deletes itself on
 * closing. Both button handlers end in the dialog's finished signal, which answers false unless
 * Yes has already taken the callback.
 */
#include "widgets/ConfirmDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::optional<bool> g_nextAnswer;
QString g_lastTitle;

} // namespace

void ConfirmDialog::setNextAnswer(bool answer)
{
    g_nextAnswer = answer;
}

QString ConfirmDialog::lastTitle()
{
    return g_lastTitle;
}

void ConfirmDialog::ask(QWidget* parent, const QString& title, Answer answer)
{
    g_lastTitle = title;
    if (g_nextAnswer) {
        const bool given = *g_nextAnswer;
        // Cleared before the call, so an ask() made from inside the callback doesn't get the same
        // answer again.
        g_nextAnswer.reset();
        answer(given);
        return;
    }
    auto* dialog = new ConfirmDialog(parent, title, std::move(answer));
    dialog->open();
}

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, Answer answer)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(title, this);
    text->setObjectName(QStringLiteral("confirmTitle"));
    // Team names come from other users: plain text only.
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    text->setFont(font);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton(QStringLiteral("Yes"), this);
    yes->setObjectName(QStringLiteral("confirmYes"));
    auto* no = new QPushButton(QStringLiteral("No"), this);
    no->setObjectName(QStringLiteral("confirmNo"));
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    // Both handlers hold the same callback through this pointer; when one empties it, the other
    // sees that.
    auto shared = std::make_shared<Answer>(std::move(answer));
    connect(yes, &QPushButton::clicked, this, [this, shared] {
        // Closes at once; the action it starts runs on without the dialog.
        const Answer callback = *shared;
        *shared = nullptr;
        // accept() emits finished, whose handler would answer false if the shared callback were
        // still set.
        accept();
        if (callback)
            callback(true);
    });
    connect(this, &QDialog::finished, this, [shared](int) {
        if (*shared)
            (*shared)(false);
        *shared = nullptr;
    });
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}
