/*
 * Creates the team page without a parent; the caller must own it.
 */
#include "gui/screens/SettingTeamTab.h"

#include "gui/screens/SettingTeamPage.h"

QWidget* SettingTeamTab::create() { return new SettingTeamPage; }
