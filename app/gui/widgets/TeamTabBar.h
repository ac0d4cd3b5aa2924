#pragma once

#include "core/records/Team.h"

#include <QTabBar>

#include <vector>

// One tab per team of the time log, labelled with the team's display name (plain text); the
// selected tab in green accent with a green-accent underline, the others grey.
class TeamTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TeamTabBar(QWidget* parent = nullptr);

    // Shows these teams, the one with `selectedHash` selected; emits nothing.
    void setTeams(const std::vector<Team>& teams, const QString& selectedHash);
    const std::vector<Team>& teams() const { return m_teams; }

signals:
    // A tab was pressed.
    void teamChosen(const Team& team);

private:
    std::vector<Team> m_teams;
    bool m_updating = false;
};
