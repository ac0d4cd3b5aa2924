/*
 * Puts a yes/no question to the user and hands the answer back to a coroutine. ask() records its
 * title and text, then either consumes a prepared answer or opens a dialog and awaits its result
 * code through DialogResult. The prepared answer and the last question are file-wide state shared
 * by all callers.
 */
#include "gui/widgets/ConfirmDialog.h"

#include "gui/widgets/DialogResult.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

std::optional<bool> g_nextConfirmAnswer;
QString g_confirmLastTitle;
QString g_confirmLastText;

// Plain text format keeps a title or text that contains markup from being rendered as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    if (!title.isEmpty()) {
        QLabel* heading = plainLabel(title, this);
        heading->setObjectName(QStringLiteral("confirmTitle"));
        QFont font = heading->font();
        font.setPointSizeF(14);
        heading->setFont(font);
        layout->addWidget(heading);
    }
    if (!text.isEmpty()) {
        QLabel* body = plainLabel(text, this);
        body->setObjectName(QStringLiteral("confirmText"));
        layout->addWidget(body);
    }
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton(QStringLiteral("Yes"), this);
    auto* no = new QPushButton(QStringLiteral("No"), this);
    yes->setObjectName(QStringLiteral("yesButton"));
    no->setObjectName(QStringLiteral("noButton"));
    // A stretch before each button and one after the last give three equal gaps around the two.
    for (QPushButton* button : { yes, no }) {
        button->setAccessibleName(button->text());
        buttons->addStretch(1);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

// Title and text are taken by value, so the coroutine owns them whatever happens to the caller's
// strings.
QCoro::Task<bool> ConfirmDialog::ask(QWidget* parent, QString title, QString text)
{
    g_confirmLastTitle = title;
    g_confirmLastText = text;
    // The test is for a stored answer, not for its value, so a prepared false is returned too. The
    // exchange empties the slot, so one prepared answer serves one call.
    if (auto answer = std::exchange(g_nextConfirmAnswer, std::nullopt))
        co_return *answer;
    auto* dialog = new ConfirmDialog(title, text, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_return co_await DialogResult::of(dialog) == QDialog::Accepted;
}

void ConfirmDialog::setNextAnswer(bool yes) { g_nextConfirmAnswer = yes; }

QString ConfirmDialog::lastTitle() { return g_confirmLastTitle; }

QString ConfirmDialog::lastText() { return g_confirmLastText; }
