#include "screens/CreateTeamPage.h"

CreateTeamPage::CreateTeamPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CreateTeamPage"));
}
