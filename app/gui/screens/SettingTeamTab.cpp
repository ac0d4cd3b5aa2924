#include "screens/SettingTeamTab.h"

#include "screens/SettingTeamPage.h"

QWidget* SettingTeamTab::create() { return new SettingTeamPage; }
