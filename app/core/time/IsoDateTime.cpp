/*
 * Writes and reads ISO 8601 date-times with microseconds, which QDateTime cannot hold and which
 * therefore travel beside it. The written text is local time without an offset, and parse takes
 * text without an offset as local, so the two fit together.
 */
#include "core/time/IsoDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

QString IsoDateTime::format(const QDateTime& dateTime, int micros)
{
    const QDateTime local = dateTime.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(d.year(), 4, 10, QLatin1Char('0'))
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(t.hour(), 2, 10, QLatin1Char('0'))
                       .arg(t.minute(), 2, 10, QLatin1Char('0'))
                       .arg(t.second(), 2, 10, QLatin1Char('0'))
                       .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // Expects 0 to 999: 123 ms with 45 micros ends in ".123045", with 0 in ".123".
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<IsoDateTime::Moment> IsoDateTime::parse(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\d{4})-?(\d\d)-?(\d\d))"
                                                           R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                                                           R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?)")));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    // Groups that did not take part read as 0, so "2024-03-05T09" means 09:00:00 and a bare date
    // means midnight.
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Cut or padded to six digits: "5" becomes 500000 micros, thus 500 ms, and "1234567" becomes
    // 123 ms and 456 micros.
    QString fraction = m.captured(7).left(6);
    fraction = fraction.leftJustified(6, QLatin1Char('0'));
    const int fractionMicros = fraction.toInt();
    const QTime time(number(4), number(5), number(6), fractionMicros / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime dateTime;
    if (!m.capturedView(8).isEmpty()) {
        int offsetSeconds = 0;
        if (!m.capturedView(9).isEmpty()) {
            if (number(10) > 23 || number(11) > 59)
                return std::nullopt;
            offsetSeconds = (number(10) * 60 + number(11)) * 60;
            if (m.capturedView(9) == u"-")
                offsetSeconds = -offsetSeconds;
        }
        // The offset is subtracted to reach UTC: 09:00+02:00 is 07:00 UTC. "Z" leaves it at 0.
        dateTime = QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSeconds).toLocalTime();
    } else {
        dateTime = QDateTime(date, time);
    }
    if (!dateTime.isValid())
        return std::nullopt;
    return Moment { dateTime, fractionMicros % 1000 };
}
