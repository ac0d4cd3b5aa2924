/*
 * Runs a popup modally and turns its dialog result into a bool; a waiting answer replaces both the
 * placement and the nested event loop.
 */
#include "gui/widgets/PopupDialog.h"

#include <QPalette>

#include <algorithm>
#include <utility>

namespace {

PopupDialog::Answer g_nextPopupAnswer;

constexpr int kMargin = 8;

} // namespace

void PopupDialog::setNextAnswer(Answer answer) { g_nextPopupAnswer = std::move(answer); }

bool PopupDialog::hasNextAnswer() { return static_cast<bool>(g_nextPopupAnswer); }

PopupDialog::PopupDialog(QWidget* anchor)
    : QDialog(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , m_anchor(anchor)
{
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x42, 0x42, 0x42)); // dark enough for white icons
    setPalette(p);
    setAutoFillBackground(true);
}

bool PopupDialog::run()
{
    // The slot is emptied before the answer runs, so the answer can already set one for another
    // popup.
    if (auto answer = std::exchange(g_nextPopupAnswer, nullptr)) {
        // An answer that clicks nothing thus counts as a rejection.
        setResult(QDialog::Rejected);
        answer(*this);
        return result() == QDialog::Accepted;
    }
    placeOverAnchor();
    return exec() == QDialog::Accepted;
}

void PopupDialog::placeOverAnchor()
{
    adjustSize();
    if (!m_anchor)
        return;
    const QWidget* window = m_anchor->window();
    const QRect area = window->frameGeometry();
    // A window 400 wide gives 400 - 2 * 8 = 384, unless the content needs more.
    const int width = std::max(sizeHint().width(), area.width() - 2 * kMargin);
    resize(width, sizeHint().height());
    move(area.center() - QPoint(width / 2, height() / 2));
}
