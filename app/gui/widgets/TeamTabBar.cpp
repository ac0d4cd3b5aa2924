/*
 * Keeps a row of tabs in step with a vector of teams, where the tab index is also the index into
 * m_teams. A change of the current tab is reported as teamChosen(), except while setTeams() runs,
 * when m_updating holds the signal back.
 */
#include "gui/widgets/TeamTabBar.h"

#include "gui/theme/PlainText.h"

#include <QSignalBlocker>

TeamTabBar::TeamTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("teamTabs"));
    setAccessibleName(QStringLiteral("Teams"));
    setExpanding(false);
    setDrawBase(false);
    setStyleSheet(
        QStringLiteral("QTabBar::tab { color: #9e9e9e; padding: 6px 14px; border-bottom: 2px solid transparent; }"
                       "QTabBar::tab:selected { color: #69f0ae; border-bottom: 2px solid #69f0ae; }"));
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_updating && index >= 0 && index < int(m_teams.size()))
            emit teamChosen(m_teams[std::size_t(index)]);
    });
}

void TeamTabBar::setTeams(const std::vector<Team>& teams, const QString& selectedHash)
{
    // Removing tabs, adding the first one and setting the current index can each fire
    // currentChanged(), which would otherwise look like a choice by the user.
    m_updating = true;
    const bool same = teams == m_teams;
    if (!same) {
        while (count() > 0)
            removeTab(0);
        m_teams = teams;
        for (const Team& team : m_teams) {
            const int index = addTab(team.getDisplayName());
            setTabToolTip(index, PlainText::toolTip(team.getDisplayName()));
        }
    }
    // If no team has the selected hash, the current tab stays as it is.
    for (std::size_t i = 0; i < m_teams.size(); ++i) {
        if (m_teams[i].teamHash == selectedHash)
            setCurrentIndex(int(i));
    }
    m_updating = false;
}
