/*
 * Asks how a time away should be counted and reports the chosen button through a signal. open() is
 * the usual way in: it records the text, then either answers at once from a preset choice or
 * builds the dialog, connects the callback, places it beside the board and shows it. The preset
 * answer and the last text are shared by the whole process.
 */
#include "gui/widgets/AwayQuestionDialog.h"

#include "platform/IWindowManager.h"
#include "platform/Platform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Good for one question: open() takes it out as it reads it, so the question after that is shown
// normally.
std::optional<AwayQuestionDialog::Choice> g_nextAwayAnswer;
QString g_awayLastText;

constexpr int kGap = 8;
constexpr int kWidth = 320;

} // namespace

AwayQuestionDialog::AwayQuestionDialog(const QString& text, QWidget* board)
    : QDialog(board, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_text(text)
{
    setObjectName(QStringLiteral("awayQuestionDialog"));
    setWindowTitle(QStringLiteral("Away"));
    setAccessibleName(text);
    setModal(false);
    setAttribute(Qt::WA_StyledBackground);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x42, 0x42, 0x42));
    setPalette(p);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("awayQuestionText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    const std::pair<const char*, Choice> buttons[] = {
        { "Keep as work", Choice::KeepAsWork },
        { "Count as pause", Choice::CountAsPause },
    };
    for (const auto& [title, choice] : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(title), this);
        button->setObjectName(choice == Choice::KeepAsWork ? QStringLiteral("keepAsWorkButton")
                                                           : QStringLiteral("countAsPauseButton"));
        button->setAccessibleName(button->text());
        // The init-capture gives each button its own copy of the choice, which outlives the loop.
        // The answer is emitted before closing, while the dialog is surely still alive.
        connect(button, &QPushButton::clicked, this, [this, choice = choice] {
            emit answered(choice);
            close();
        });
        row->addWidget(button);
    }
    column->addLayout(row);
}

AwayQuestionDialog* AwayQuestionDialog::open(QWidget* board, const QString& text, Answered answered)
{
    g_awayLastText = text;
    if (const auto choice = std::exchange(g_nextAwayAnswer, std::nullopt)) {
        if (answered)
            answered(*choice);
        return nullptr;
    }
    auto* dialog = new AwayQuestionDialog(text, board ? board->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (answered)
        connect(dialog, &AwayQuestionDialog::answered, dialog, std::move(answered));
    // The final size is needed before placing, since placeBeside decides by it whether a side has
    // room.
    dialog->adjustSize();
    IWindowManager& window = Platform::windowManager();
    const QRectF boardArea(window.position(), window.size());
    dialog->move(placeBeside(boardArea, dialog->size(), window.screenArea(boardArea.center())).toPoint());
    dialog->show();
    return dialog;
}

// Tries the sides in turn with a gap of 8. For a dialog 320 wide on a screen from 0 to 1920, a
// board from 100 to 500 gives x = 508; a board from 1500 to 1900 has no room on its right and
// gives 1172.
QPointF AwayQuestionDialog::placeBeside(const QRectF& board, const QSizeF& size, const QRectF& screen)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a dialog taller than the screen starts at the screen's top.
    const double top = std::clamp(board.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height()));
    if (board.right() + kGap + size.width() <= screen.right())
        return { board.right() + kGap, top };
    if (board.left() - kGap - size.width() >= screen.left())
        return { board.left() - kGap - size.width(), top };
    const double left = std::clamp(board.left(), screen.left(), std::max(screen.left(), screen.right() - size.width()));
    if (board.bottom() + kGap + size.height() <= screen.bottom())
        return { left, board.bottom() + kGap };
    // The last resort is taken without a check for room; it may cover the board but does not start
    // above the screen.
    return { left, std::max(screen.top(), board.top() - kGap - size.height()) };
}

void AwayQuestionDialog::setNextAnswer(Choice choice) { g_nextAwayAnswer = choice; }

QString AwayQuestionDialog::lastText() { return g_awayLastText; }
