#pragma once

#include "core/records/Team.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class TeamEditRowWidget;

// A heading, a divider, then "Empty" or one TeamEditRowWidget per team. Rows are kept by
// team hash, so a name being edited stays with its team when the list is set again.
class TeamListWidget : public QWidget {
    Q_OBJECT
public:
    TeamListWidget(const QString& heading, QWidget* parent = nullptr);

    // The teams in the order to show them.
    void setTeams(const QList<Team>& teams);
    QList<TeamEditRowWidget*> rows() const;

signals:
    void deleteRequested(const Team& team);

private:
    QVBoxLayout* m_rows;
    QLabel* m_empty;
    QHash<QString, TeamEditRowWidget*> m_byHash;
};
