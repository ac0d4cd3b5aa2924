/*
 * Shows a list of teams under a heading and reuses the row widgets from one call of setTeams() to
 * the next. m_byHash finds the row of a team, while the layout m_rows holds the order on screen,
 * so setTeams() has to bring both up to date. A delete request from a row is passed on as the
 * widget's own signal, and the list changes only when setTeams() is called again.
 */
#include "gui/widgets/TeamListWidget.h"

#include "gui/widgets/TeamEditRowWidget.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TeamListWidget::TeamListWidget(const QString& heading, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("listHeading"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("listDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #616161;"));
    m_empty = new QLabel(QStringLiteral("Empty"), this);
    m_empty->setObjectName(QStringLiteral("listEmpty"));
    m_empty->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(divider);
    layout->addWidget(m_empty);
    layout->addLayout(m_rows);
}

void TeamListWidget::setTeams(const QList<Team>& teams)
{
    QHash<QString, TeamEditRowWidget*> kept;
    for (const Team& team : teams) {
        // take() removes the row from m_byHash, so what is left there after the loop belongs to
        // teams no longer listed: with rows A, B, C and new teams C, A, only B remains.
        TeamEditRowWidget* row = m_byHash.take(team.teamHash);
        if (row) {
            row->setTeam(team);
        } else {
            row = new TeamEditRowWidget(team, this);
            connect(row, &TeamEditRowWidget::deleteRequested, this, &TeamListWidget::deleteRequested);
        }
        kept.insert(team.teamHash, row);
    }
    for (TeamEditRowWidget* gone : std::as_const(m_byHash))
        delete gone;
    m_byHash = kept;
    // Lay the rows out again in the order given.
    for (const Team& team : teams)
        m_rows->removeWidget(m_byHash.value(team.teamHash));
    // addWidget() appends at the end, so the order comes out right only because the rows were
    // taken out of the layout first.
    for (const Team& team : teams)
        m_rows->addWidget(m_byHash.value(team.teamHash));
    m_empty->setVisible(teams.isEmpty());
}

QList<TeamEditRowWidget*> TeamListWidget::rows() const
{
    QList<TeamEditRowWidget*> out;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = qobject_cast<TeamEditRowWidget*>(m_rows->itemAt(i)->widget()))
            out << row;
    }
    return out;
}
