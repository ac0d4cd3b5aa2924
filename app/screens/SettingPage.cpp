/*
 * Gives PlaceholderPage the name "SettingPage" and has no logic itself.
 */
#include "screens/SettingPage.h"

SettingPage::SettingPage(QWidget* parent)
    : PlaceholderPage(QStringLiteral("SettingPage"), parent)
{
}
