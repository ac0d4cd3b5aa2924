#pragma once

#include "gui/screens/TeamFormPage.h"

// "/joinTeam": adds the user to an existing team given its hash; a typed name replaces the
// server's name on this device.
class JoinTeamPage : public TeamFormPage {
    Q_OBJECT
public:
    explicit JoinTeamPage(QWidget* parent = nullptr);

protected:
    QCoro::Task<Team> send(Team team) override;
};
