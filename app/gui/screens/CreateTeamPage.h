#pragma once

#include "gui/screens/TeamFormPage.h"

// "/addTeam": creates a team on the server with the user as its owner.
class CreateTeamPage : public TeamFormPage {
    Q_OBJECT
public:
    explicit CreateTeamPage(QWidget* parent = nullptr);

protected:
    QCoro::Task<Team> send(Team team) override;
};
