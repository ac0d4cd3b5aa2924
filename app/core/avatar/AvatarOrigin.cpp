/*
 * Keeps one process-wide host and port, which address building reads and isAllowed() checks
 * against, so both follow a change made by set().
 */
#include "core/avatar/AvatarOrigin.h"

#include "core/Helpers/CheckerHelper.h"

namespace {

struct Origin {
    QString host = CheckerHelper::avatarHost();
    int port = 443;
};

Origin& origin()
{
    static Origin value;
    return value;
}

} // namespace

QString AvatarOrigin::host() { return origin().host; }

int AvatarOrigin::port() { return origin().port; }

void AvatarOrigin::set(const QString& host, int port)
{
    // Stored in lower case because isAllowed() lower-cases the URL's host before comparing.
    origin().host = host.toLower();
    origin().port = port;
}

void AvatarOrigin::reset() { origin() = Origin {}; }

bool AvatarOrigin::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host != origin().host && host != QStringLiteral("www.") + origin().host)
        return false;
    // A URL that names no port counts as 443, so it is refused while another port is set.
    return url.port(443) == origin().port;
}
