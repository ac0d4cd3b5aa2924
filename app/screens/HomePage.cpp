/*
 * Hands the name "HomePage" to PlaceholderPage, which supplies all behaviour.
 */
#include "screens/HomePage.h"

HomePage::HomePage(QWidget* parent)
    : PlaceholderPage(QStringLiteral("HomePage"), parent)
{
}
