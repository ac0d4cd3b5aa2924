#pragma once

#include "core/models/TimeLogBox.h"

#include <vector>

// A time log held in memory only: a copy read from a box that must not change, or a log
// built by hand. Deletions change the copy, never a file.
class MemoryTimeLogBox final : public TimeLogBox {
public:
    MemoryTimeLogBox() = default;
    explicit MemoryTimeLogBox(std::vector<TimeLogEntry> entries)
        : m_entries(std::move(entries))
    { }

    qsizetype length() const override { return static_cast<qsizetype>(m_entries.size()); }
    TimeLogEntry entryAt(qsizetype position) const override { return m_entries.at(position); }
    void deleteAt(qsizetype position) override { m_entries.erase(m_entries.begin() + position); }
    void flush() override { }

    void append(TimeLogEntry entry) { m_entries.push_back(std::move(entry)); }
    const std::vector<TimeLogEntry>& entries() const { return m_entries; }

private:
    std::vector<TimeLogEntry> m_entries;
};
