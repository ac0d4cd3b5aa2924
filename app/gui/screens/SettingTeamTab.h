#pragma once

class QWidget;

// The content of the settings screen's "Team" tab. The one place that names the team page, so
// the frame never needs to change when that page does.
class SettingTeamTab {
public:
    SettingTeamTab() = delete;
    static QWidget* create();
};
