/*
 * Builds one button per action and reports which was clicked. A click stores the action's id in
 * m_chosen and accepts the dialog; choose() then reads the id once run() has returned.
 */
#include "gui/widgets/ActionMenuDialog.h"

#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialColors.h"
#include "gui/theme/MaterialIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePixelSize = 14;

} // namespace

ActionMenuDialog::ActionMenuDialog(const std::optional<QString>& title, const std::vector<Action>& actions,
                                   int iconSize, QWidget* anchor)
    : PopupDialog(anchor)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("actionMenuDialog"));
    auto* column = new QVBoxLayout(this);
    if (title) {
        auto* label = new QLabel(*title, this);
        label->setObjectName(QStringLiteral("actionMenuTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        QFont font(QString::fromLatin1(DarkTheme::fontFamily));
        font.setPixelSize(kTitlePixelSize);
        label->setFont(font);
        column->addWidget(label);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const Action& action : m_actions) {
        auto* button = new QToolButton(this);
        button->setObjectName(action.id);
        // The button's text is a bare icon code point, so the tooltip and the accessible name
        // carry the readable text.
        button->setText(MaterialIcon::text(action.glyph));
        button->setFont(MaterialIcon::font(iconSize));
        button->setToolTip(action.text);
        button->setAccessibleName(action.text);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px; }")
                                  .arg(QColor::fromRgba(MaterialColors::white).name()));
        // The id is captured by copy, and it is stored before accept() so that it is in place when
        // choose() goes on.
        connect(button, &QToolButton::clicked, this, [this, id = action.id] {
            m_chosen = id;
            accept();
        });
        row->addWidget(button);
    }
    row->addStretch();
    column->addLayout(row);
}

// The reset keeps the choice of an earlier call from being answered again.
std::optional<QString> ActionMenuDialog::choose()
{
    m_chosen.reset();
    if (!run())
        return std::nullopt;
    return m_chosen;
}

// Finds the button by its object name and gives null for an unknown id. Ids should differ within
// one menu, or only one of the buttons can be reached here.
QToolButton* ActionMenuDialog::button(const QString& id) const { return findChild<QToolButton*>(id); }
