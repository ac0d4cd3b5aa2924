#pragma once

#include "screens/PlaceholderPage.h"

// Placeholder page; its screen arrives with a later change.
class UserChangePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit UserChangePage(QWidget* parent = nullptr);
};
