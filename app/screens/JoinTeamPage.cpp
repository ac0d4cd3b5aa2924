#include "screens/JoinTeamPage.h"

JoinTeamPage::JoinTeamPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("JoinTeamPage"));
}
