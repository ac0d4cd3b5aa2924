#pragma once

#include "screens/PlaceholderPage.h"

// Placeholder page; its screen arrives with a later change.
class SettingPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SettingPage(QWidget* parent = nullptr);
};
