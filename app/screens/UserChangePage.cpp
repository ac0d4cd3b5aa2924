#include "screens/UserChangePage.h"

UserChangePage::UserChangePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserChangePage"));
}
