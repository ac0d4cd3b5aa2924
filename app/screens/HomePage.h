#pragma once

#include "screens/PlaceholderPage.h"

// Placeholder page; its screen arrives with a later change.
class HomePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
};
