/*
 * Filters by scheme and host before the desktop opens anything; "http:page" has no host and is
 * refused.
 */
#include "QtUrlOpener.h"

#include <QDesktopServices>

bool QtUrlOpener::isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty();
}

bool QtUrlOpener::open(const QUrl& url)
{
    if (!isWebAddress(url))
        return false;
    return QDesktopServices::openUrl(url);
}
