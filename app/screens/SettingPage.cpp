#include "screens/SettingPage.h"

SettingPage::SettingPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingPage"));
}
