/*
 * Only forwards the name "UserChangePage" and the parent to PlaceholderPage.
 */
#include "screens/UserChangePage.h"

UserChangePage::UserChangePage(QWidget* parent)
    : PlaceholderPage(QStringLiteral("UserChangePage"), parent)
{
}
