#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Local date-times as ISO 8601 text: "2024-03-01T09:15:00.250", with three more digits
// when the moment carries microseconds. QDateTime holds milliseconds only, so the
// microseconds beyond the millisecond (0..999) travel alongside it.
class IsoDateTime {
public:
    struct Moment {
        QDateTime dateTime; // local time, millisecond precision
        int micros = 0; // microseconds beyond dateTime's millisecond, 0..999
        bool operator==(const Moment&) const = default;
    };

    // Extended form without zone designator, milliseconds always, microseconds only when not zero.
    static QString format(const QDateTime& dateTime, int micros = 0);

    // Reads an ISO 8601 date-time: date, optional time ("T" or space) with optional seconds and
    // fraction (digits past the microsecond are dropped), optional "Z" or offset. A moment with a
    // zone is converted to local time. Answers nothing for any other text or an impossible date.
    static std::optional<Moment> parse(const QString& text);
};
