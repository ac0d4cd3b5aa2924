#pragma once

#include "gui/widgets/PopupDialog.h"

#include <QString>

#include <optional>
#include <vector>

class QToolButton;

// A menu of icon-only actions in a centred row, each with a tooltip that carries its text,
// under an optional centred title. Closes on a click outside it.
class ActionMenuDialog : public PopupDialog {
    Q_OBJECT
public:
    struct Action {
        QString id; // also the object name of its button
        QString text;
        char16_t glyph;
    };

    ActionMenuDialog(const std::optional<QString>& title, const std::vector<Action>& actions, int iconSize,
                     QWidget* anchor);

    // Shows the menu and answers the id of the chosen action, or nothing.
    std::optional<QString> choose();

    const std::vector<Action>& actions() const { return m_actions; }
    QToolButton* button(const QString& id) const;

private:
    std::vector<Action> m_actions;
    std::optional<QString> m_chosen;
};
