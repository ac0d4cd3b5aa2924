#pragma once

#include "screens/PlaceholderPage.h"

// Placeholder page; its screen arrives with a later change.
class JoinTeamPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit JoinTeamPage(QWidget* parent = nullptr);
};
