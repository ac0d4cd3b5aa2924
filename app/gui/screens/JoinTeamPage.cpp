/*
 * Gives TeamFormPage the Join kind and texts, and sends the filled-in team through Api::joinTeam.
 */
#include "gui/screens/JoinTeamPage.h"

#include "core/Api/Api.h"

JoinTeamPage::JoinTeamPage(QWidget* parent)
    : TeamFormPage(Kind::Join, QStringLiteral("Join Team"), QStringLiteral("Join"), parent)
{
    setObjectName(QStringLiteral("JoinTeamPage"));
}

QCoro::Task<Team> JoinTeamPage::send(Team team) { return Api::joinTeam(std::move(team)); }
