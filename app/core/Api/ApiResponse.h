#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// An HTTP answer as the request layer hands it to the endpoints.
struct ApiResponse {
    int httpStatus = 0; // the answer's HTTP status code
    QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
    QByteArray body;

    // The value of the first header with this name (case-insensitive), or a null array.
    QByteArray header(const QByteArray& name) const;
    // The charset parameter of the Content-Type header, or "" when none is named.
    QByteArray charset() const;
    // The body decoded with the charset named in Content-Type; ISO-8859-1 when none is
    // named or the named one is not supported.
    QString text() const;
};
