/*
 * Gives the shared team form its creating variant, whose send passes the entered team to
 * Api::createTeam.
 */
#include "gui/screens/CreateTeamPage.h"

#include "core/Api/Api.h"

CreateTeamPage::CreateTeamPage(QWidget* parent)
    : TeamFormPage(Kind::Create, QStringLiteral("Add Team"), QStringLiteral("Create"), parent)
{
    setObjectName(QStringLiteral("CreateTeamPage"));
}

QCoro::Task<Team> CreateTeamPage::send(Team team) { return Api::createTeam(std::move(team)); }
