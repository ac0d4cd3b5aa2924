/*
 * Sets up a PlaceholderPage under the name "JoinTeamPage", nothing more.
 */
#include "screens/JoinTeamPage.h"

JoinTeamPage::JoinTeamPage(QWidget* parent)
    : PlaceholderPage(QStringLiteral("JoinTeamPage"), parent)
{
}
