#pragma once

#include <QString>
#include <QUrl>

// Avatar addresses on the avatar service: what the avatar field accepts and the address a
// typed e-mail, digest or avatar URL stands for. Every address built here is https on the
// origin the board fetches avatar pictures from (AvatarOrigin).
class AvatarAddress {
public:
    // "https://" + the avatar host (with its port unless 443) + "/avatar/".
    static QString base();

    // Whether the text has a form the avatar check can turn into an address (or is empty,
    // which removes the avatar).
    static bool isCheckable(const QString& text);
    // The address the input stands for, "" when it has none of the forms:
    //   e-mail      base + MD5 of the text exactly as typed (UTF-8, lower-case hex)
    //   MD5 digest  base + the digest as typed
    //   avatar URL  base + its digest (so http, "www." or another spelling of the host
    //               still asks only the avatar host over https)
    static QString candidate(const QString& input);
    // MD5 of the UTF-8 text, as 32 lower-case hex digits.
    static QString emailDigest(const QString& email);
    // Whether a request to `url` stays on the avatar service: an address the board may fetch
    // pictures from, with a path under /avatar/.
    static bool isServiceUrl(const QUrl& url);
};
