#pragma once

#include "screens/PlaceholderPage.h"

// Placeholder page; its screen arrives with a later change.
class CreateTeamPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CreateTeamPage(QWidget* parent = nullptr);
};
