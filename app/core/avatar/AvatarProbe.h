#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// Asks the avatar service whether it has a picture at an address: one GET, its status code.
// Only https addresses on the avatar host are asked (AvatarAddress::isServiceUrl); redirects
// are not followed and no cookies are kept. Failures:
//   ConnectionException  refused, reset, host not found, TLS failure, or an address off the service
//   TimeoutException     no complete answer within `timeout`
class AvatarProbe {
public:
    static constexpr std::chrono::milliseconds timeout { 5000 };

    AvatarProbe() = delete;
    static QCoro::Task<int> statusOf(QString address);
};
