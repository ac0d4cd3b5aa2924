/*
 * Works out avatar addresses on one configurable host and recognises addresses that belong to it.
 * candidate() turns an email, an MD5 hash or a Gravatar URL into an address under base(), which
 * asks host() again on each call. The host sits in a mutex-guarded slot, so setHost() affects only
 * addresses built or tested afterwards.
 */
#include "Helpers/AvatarAddress.h"

#include "Helpers/CheckerHelper.h"

#include <QCryptographicHash>

#include <mutex>

namespace {

struct HostSlot {
    std::mutex mutex;
    bool loaded = false;
    QString host;
};

HostSlot& slot()
{
    static HostSlot instance;
    return instance;
}

} // namespace

QString AvatarAddress::host()
{
    HostSlot& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) {
        s.loaded = true;
        const QString fromEnv = qEnvironmentVariable("BENCHLY_AVATAR_HOST").trimmed();
        s.host = fromEnv.isEmpty() ? QString::fromLatin1(defaultHost) : fromEnv;
    }
    return s.host;
}

void AvatarAddress::setHost(const QString& hostAndPort)
{
    HostSlot& s = slot();
    std::lock_guard lock(s.mutex);
    // Marking the slot as loaded keeps a later host() from replacing this value with the
    // environment's.
    s.loaded = true;
    s.host = hostAndPort;
}

QString AvatarAddress::base()
{
    return QStringLiteral("https://") + host() + QStringLiteral("/avatar/");
}

bool AvatarAddress::isCheckable(const QString& text)
{
    return text.isEmpty() || CheckerHelper::isEmail(text) || CheckerHelper::isHashMD5(text)
        || CheckerHelper::isGravatarUrl(text);
}

QString AvatarAddress::emailDigest(const QString& email)
{
    return QString::fromLatin1(QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString AvatarAddress::candidate(const QString& input)
{
    // The address stays empty when no test matches; when several match, the last one decides.
    QString address;
    if (CheckerHelper::isEmail(input))
        address = base() + emailDigest(input);
    if (CheckerHelper::isHashMD5(input))
        address = base() + input;
    // Only the last 32 characters are kept, the length of an MD5 hash in hex, so the host in the
    // input is dropped.
    if (CheckerHelper::isGravatarUrl(input))
        address = base() + input.right(32);
    return address;
}

bool AvatarAddress::isServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    // port() is -1 when the URL names none. An explicit port stays in the comparison, so "h:443"
    // does not match a configured "h".
    const QString authority = url.port() >= 0 ? url.host() + QLatin1Char(':') + QString::number(url.port())
                                              : url.host();
    return authority.compare(host(), Qt::CaseInsensitive) == 0
        && url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/avatar/"));
}
