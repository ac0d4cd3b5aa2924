/*
 * Decodes a received HTTP answer: text() asks charset() for the encoding, which charset() looks up
 * in the Content-Type header.
 */
#include "core/Api/ApiResponse.h"

#include <QStringDecoder>

QByteArray ApiResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray ApiResponse::charset() const
{
    const QList<QByteArray> parts = header("Content-Type").split(';');
    // Part 0 is the media type, so parameters start at 1. For application/json; charset="utf-8"
    // the quotes are removed and utf-8 is returned.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString ApiResponse::text() const
{
    const QByteArray name = charset();
    if (!name.isEmpty()) {
        if (auto encoding = QStringConverter::encodingForName(name.constData())) {
            QStringDecoder decoder(*encoding);
            return decoder.decode(body);
        }
    }
    // Latin-1 maps each byte to one character, so this fallback cannot fail.
    return QString::fromLatin1(body);
}
