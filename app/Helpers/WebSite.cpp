/*
 * Builds https page addresses on the host Api::serverHost() gives at each call.
 */
#include "Helpers/WebSite.h"

#include "Api/Api.h"

QUrl WebSite::page(const QString& path)
{
    return QUrl(QStringLiteral("https://") + Api::serverHost() + path);
}
