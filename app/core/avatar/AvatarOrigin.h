#pragma once

#include <QString>
#include <QUrl>

// Where avatar pictures come from: https on the avatar service's host (the host that
// CheckerHelper::isGravatarUrl accepts), port 443. Picture addresses come from other users
// through the server, so nothing is fetched from anywhere else. Only the UI thread uses it.
class AvatarOrigin {
public:
    AvatarOrigin() = delete;

    static QString host();
    static int port();
    // Fetches from another host and port instead of the avatar host on 443 (tests).
    static void set(const QString& host, int port);
    // Back to the avatar host on 443.
    static void reset();

    // Whether the board may fetch this address: https, the host (or "www." before it), the
    // port, no user name or password.
    static bool isAllowed(const QUrl& url);
};
