/*
 * Passes its page name to PlaceholderPage and adds nothing else.
 */
#include "screens/CreateTeamPage.h"

CreateTeamPage::CreateTeamPage(QWidget* parent)
    : PlaceholderPage(QStringLiteral("CreateTeamPage"), parent)
{
}
