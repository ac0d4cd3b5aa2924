#pragma once

#include "core/records/Team.h"

#include <QCoroTask>
#include <QWidget>

class BusyButton;
class ErrorLineWidget;
class QLineEdit;

// The layout and flow shared by the create and join pages: "Team name" and "Team hash",
// the server row, the action button with its busy spinner, "Cancel" and the error line.
// A subclass names the page and the action and sends the request.
class TeamFormPage : public QWidget {
    Q_OBJECT
public:
    QString teamName;
    QString teamHash;
    QString errorText;
    bool isBusy = false;
    // Whether the action button may be pressed: the create page's "Team name" or the join
    // page's "Team hash" is filled and no request is running.
    bool canAct = false;

    // The action button ("Create" or "Join"): sends the request; on success adds the team to the
    // collection and closes the page. A request that ends after the page was closed still adds the team
    // (the server has done it) and leaves the page alone.
    QCoro::Task<void> _clickAction();
    // Closes the page without a request.
    void cancel();

protected:
    enum class Kind {
        Create,
        Join
    };
    TeamFormPage(Kind kind, const QString& title, const QString& action, QWidget* parent);

    virtual QCoro::Task<Team> send(Team team) = 0;

    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Kind m_kind;
    QLineEdit* m_name;
    QLineEdit* m_hash;
    BusyButton* m_action;
    ErrorLineWidget* m_error;
    bool m_focused = false;
};
