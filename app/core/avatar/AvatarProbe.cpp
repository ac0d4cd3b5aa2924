/*
 * Sends one GET to the avatar service and reports the HTTP status as a number. The address is
 * checked before a request is made, then the coroutine waits for the reply while a timer may abort
 * it. Afterwards it tells three endings apart: time limit reached, no HTTP status received, or a
 * status to return.
 */
#include "core/avatar/AvatarProbe.h"

#include "core/Api/Api.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/avatar/AvatarAddress.h"

#include <QCoreApplication>
#include "core/async/ReplyFinished.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

QNetworkAccessManager& manager()
{
    // Lives with the application object (the UI thread is the only caller).
    static QPointer<QNetworkAccessManager> instance;
    // The QPointer becomes null when the application object deletes the manager, so a later
    // application object gets a new one.
    if (!instance)
        instance = new QNetworkAccessManager(QCoreApplication::instance());
    return *instance;
}

struct ReplyDeleter {
    // The coroutine may resume from within the reply's own finished signal, where deleting the
    // reply directly would destroy an object still in use.
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

QCoro::Task<int> AvatarProbe::statusOf(QString address)
{
    // Strict parsing leaves a malformed address invalid instead of repairing it, and
    // isServiceUrl() then refuses it.
    const QUrl url(address, QUrl::StrictMode);
    if (!AvatarAddress::isServiceUrl(url))
        throw ConnectionException(QStringLiteral("Not an address of the avatar service"));

    QNetworkRequest request(url);
    request.setSslConfiguration(Api::tlsConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Connection", "close");

    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    limit.setInterval(timeout);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager().get(request));
    QNetworkReply* raw = reply.get();
    QObject::connect(&limit, &QTimer::timeout, raw, [raw, &timedOut] {
        // Set before abort(), which emits finished and can resume the coroutine at once; set
        // later, the flag would be read as false.
        timedOut = true;
        raw->abort();
    });
    limit.start();
    co_await replyFinished(raw);
    limit.stop();

    // Tested before the status: an aborted reply may already hold a status code if its headers had
    // arrived.
    if (timedOut)
        throw TimeoutException(
            QStringLiteral("No answer from the avatar service within %1 seconds").arg(timeout.count() / 1000));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer came. With one, the code is returned whatever it is, so a
    // 404 is a result and not an exception.
    if (!status.isValid())
        throw ConnectionException(raw->errorString());
    co_return status.toInt();
}
