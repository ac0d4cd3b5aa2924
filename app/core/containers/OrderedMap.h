#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// A small map from text keys to values that iterates in insertion order. Replacing the
// value of a present key keeps its place. Meant for a handful of entries (lookups are linear).
template <typename V> class OrderedMap {
public:
    using Entry = std::pair<QString, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    bool contains(const QString& key) const { return find(key) != m_entries.end(); }

    // The value under key, or a default-constructed V when absent.
    V value(const QString& key) const
    {
        auto it = find(key);
        return it == m_entries.end() ? V {} : it->second;
    }

    void insert(const QString& key, V value)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        if (it != m_entries.end())
            it->second = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }

    bool remove(const QString& key)
    {
        return std::erase_if(m_entries, [&](const Entry& e) { return e.first == key; }) > 0;
    }

    void clear() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }

    std::vector<QString> keys() const
    {
        std::vector<QString> out;
        for (const auto& e : m_entries)
            out.push_back(e.first);
        return out;
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }

private:
    const_iterator find(const QString& key) const
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    }

    std::vector<Entry> m_entries;
};
