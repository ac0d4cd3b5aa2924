#pragma once

#include "core/models/TimeLogBox.h"

#include <boxstore/Box.h>

#include <memory>

// A team's time log in its open box of the box store. Deletions go to the box at once.
class StoredTimeLogBox final : public TimeLogBox {
public:
    explicit StoredTimeLogBox(std::shared_ptr<boxstore::Box> box)
        : m_box(std::move(box))
    { }

    qsizetype length() const override;
    TimeLogEntry entryAt(qsizetype position) const override;
    void deleteAt(qsizetype position) override;
    void flush() override;

    boxstore::Box& box() const { return *m_box; }

    // The log entry [status, moment] as the box stores it.
    static boxstore::Value toValue(int status, const QDateTime& moment);
    // Reads a stored entry; a part of another kind reads as absent (status) or invalid (moment).
    static TimeLogEntry fromValue(const boxstore::Value& value);

private:
    std::shared_ptr<boxstore::Box> m_box;
};
