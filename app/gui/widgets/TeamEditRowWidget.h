#pragma once

#include "core/records/Team.h"

#include <QWidget>

class QAction;
class QLineEdit;
class QToolButton;

// One team in the lists of the "Team" settings tab: its name (renamed in place for owned
// teams), its hash with a copy button, and a delete button that asks the page to delete
// (owned) or leave (joined) the team.
class TeamEditRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit TeamEditRowWidget(const Team& team, QWidget* parent = nullptr);

    const Team& team() const { return m_team; }
    // A new record of the same team (the lists were rebuilt); the name being edited stays.
    void setTeam(const Team& team);

    bool _isNeedSaveTeamName() const;
    void _saveTeamNameIfNeed();

signals:
    // The delete button was pressed; the page asks and deletes.
    void deleteRequested(const Team& team);

private:
    void refresh();
    void restoreName();

    Team m_team;
    QLineEdit* m_name;
    QLineEdit* m_hash;
    QAction* m_save;
    QAction* m_cancel;
    QToolButton* m_delete;
};
