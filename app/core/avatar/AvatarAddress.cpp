/*
 * Turns avatar input into an https address on the configured origin, telling the forms apart with
 * CheckerHelper. A typed host does not reach the result: base() supplies the host, and of a typed
 * URL just the digest is kept.
 */
#include "core/avatar/AvatarAddress.h"

#include "core/Helpers/CheckerHelper.h"
#include "core/avatar/AvatarOrigin.h"

#include <QCryptographicHash>

QString AvatarAddress::base()
{
    const int port = AvatarOrigin::port();
    return QStringLiteral("https://") + AvatarOrigin::host()
        + (port == 443 ? QString() : QStringLiteral(":%1").arg(port)) + QStringLiteral("/avatar/");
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
    // At most one test succeeds: an e-mail needs an @, which neither a digest nor an avatar URL
    // can contain.
    QString address;
    if (CheckerHelper::isEmail(input))
        address = base() + emailDigest(input);
    if (CheckerHelper::isHashMD5(input))
        address = base() + input;
    // The recogniser requires the text to end in 32 hex digits, so the last 32 characters are the
    // digest.
    if (CheckerHelper::isGravatarUrl(input))
        address = base() + input.right(32);
    return address;
}

bool AvatarAddress::isServiceUrl(const QUrl& url)
{
    // The path is compared in its encoded form, so an escaped slash as in "/avatar%2F" does not
    // match.
    return AvatarOrigin::isAllowed(url) && url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/avatar/"));
}
