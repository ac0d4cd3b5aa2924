#pragma once

#include <QNetworkReply>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// Resumes once `reply` has ended (answered, failed or aborted); at once when it already has.
// Awaits the reply's own finished signal, so only QCoro's header-only part is needed.
inline QCoro::Task<> replyFinished(QNetworkReply* reply)
{
    if (reply->isFinished())
        co_return;
    co_await qCoro(reply, &QNetworkReply::finished);
}
