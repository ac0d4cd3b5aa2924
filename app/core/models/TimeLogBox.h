#pragma once

#include "core/models/TimeLogEntry.h"

#include <QtGlobal>

// What the log algorithms need of a team's time-log box: its entries by position, in key
// order, and deleting one of them. Deleting changes what the reads see at once.
class TimeLogBox {
public:
    virtual ~TimeLogBox() = default;

    virtual qsizetype length() const = 0;
    virtual TimeLogEntry entryAt(qsizetype position) const = 0;
    virtual void deleteAt(qsizetype position) = 0;
    // Starts writing pending changes to the disk (nothing for a log held in memory only).
    virtual void flush() = 0;

    bool isEmpty() const { return length() == 0; }
};
