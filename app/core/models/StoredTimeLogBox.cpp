/*
 * Adapts a box of the store to the position-based log interface and converts between its two-part
 * lists and TimeLogEntry.
 */
#include "core/models/StoredTimeLogBox.h"

qsizetype StoredTimeLogBox::length() const { return static_cast<qsizetype>(m_box->length()); }

TimeLogEntry StoredTimeLogBox::entryAt(qsizetype position) const
{
    return fromValue(m_box->valueAt(static_cast<std::size_t>(position)));
}

// The box removes by key, so the position is translated first.
void StoredTimeLogBox::deleteAt(qsizetype position) { m_box->remove(m_box->keyAt(static_cast<std::size_t>(position))); }

void StoredTimeLogBox::flush() { m_box->flush(); }

boxstore::Value StoredTimeLogBox::toValue(int status, const QDateTime& moment)
{
    return boxstore::Value(boxstore::List {
        boxstore::Value(status),
        boxstore::Value(boxstore::DateTime::local(moment.toMSecsSinceEpoch())),
    });
}

TimeLogEntry StoredTimeLogBox::fromValue(const boxstore::Value& value)
{
    TimeLogEntry entry;
    // Each part is checked on its own: a list holding just 2 gives status 2 without a moment, and
    // a value that is no list gives neither.
    if (!value.isList())
        return entry;
    const boxstore::List& parts = value.toList();
    if (!parts.empty() && parts[0].isInt())
        entry.status = parts[0].toInt();
    if (parts.size() > 1 && parts[1].isDateTime())
        entry.msSinceEpoch = parts[1].toDateTime().msSinceEpoch;
    return entry;
}
