/*
 * Counts admitted connections in total and by address, and evicts idle ones when a newcomer meets
 * a cap. An idle entry sits in two lists, one for all connections and one for its address, and
 * both run from oldest to newest. The methods callers use take the mutex themselves, while drop
 * and evictOldestIdle rely on it being held already.
 */
#include "http/ConnectionLimits.h"

namespace bserver {

struct ConnectionLimits::Address {
    std::size_t count = 0;
    // This address's idle connections, oldest first.
    std::list<Entry*> idle;
};

struct ConnectionLimits::Entry {
    std::string address;
    std::function<void()> close;
    bool admitted = true;
    bool idle = false;
    // Both iterators are valid only while `idle` is true. The lists hold raw pointers, so an entry
    // must leave them before it is destroyed.
    std::list<Entry*>::iterator inAll;
    std::list<Entry*>::iterator inAddress;
};

ConnectionLimits::ConnectionLimits(std::size_t total, std::size_t perAddress)
    : m_total(total)
    , m_perAddress(perAddress)
{ }

ConnectionLimits::~ConnectionLimits() = default;

void ConnectionLimits::drop(Entry& entry)
{
    auto address = m_addresses.find(entry.address);
    if (entry.idle) {
        m_idle.erase(entry.inAll);
        address->second.idle.erase(entry.inAddress);
        entry.idle = false;
    }
    // The record goes with the address's last connection, so the map holds only addresses that are
    // connected now.
    if (--address->second.count == 0)
        m_addresses.erase(address);
    --m_count;
    entry.admitted = false;
}

bool ConnectionLimits::evictOldestIdle(std::list<Entry*>& idle)
{
    if (idle.empty())
        return false;
    Entry& oldest = *idle.front();
    auto close = std::move(oldest.close);
    // The place is freed before the callback runs; when the holder releases its ticket later,
    // `admitted` is false and nothing is counted twice.
    drop(oldest);
    if (close)
        close();
    return true;
}

ConnectionLimits::Ticket ConnectionLimits::admit(const std::string& address, std::function<void()> close)
{
    std::lock_guard lock(m_mutex);
    auto known = m_addresses.find(address);
    if (m_perAddress > 0 && known != m_addresses.end() && known->second.count >= m_perAddress) {
        if (!evictOldestIdle(known->second.idle))
            return nullptr;
    }
    // An eviction for the address cap has already lowered m_count, say from 100 to 99 of 100, so
    // no second connection is closed here.
    if (m_total > 0 && m_count >= m_total) {
        if (!evictOldestIdle(m_idle))
            return nullptr;
    }
    auto entry = std::make_shared<Entry>();
    entry->address = address;
    entry->close = std::move(close);
    // Looked up afresh, because an eviction above may have erased the record that `known` points
    // to.
    ++m_addresses[address].count;
    ++m_count;
    return entry;
}

void ConnectionLimits::setIdle(const Ticket& ticket, bool idle)
{
    std::lock_guard lock(m_mutex);
    Entry& entry = *ticket;
    // An evicted connection may still report its state, and at() below would throw once its
    // address record is gone.
    if (!entry.admitted || entry.idle == idle)
        return;
    auto& address = m_addresses.at(entry.address);
    if (idle) {
        entry.inAll = m_idle.insert(m_idle.end(), &entry);
        entry.inAddress = address.idle.insert(address.idle.end(), &entry);
    } else {
        m_idle.erase(entry.inAll);
        address.idle.erase(entry.inAddress);
    }
    entry.idle = idle;
}

void ConnectionLimits::closeIdle()
{
    std::lock_guard lock(m_mutex);
    while (evictOldestIdle(m_idle)) { }
}

void ConnectionLimits::release(const Ticket& ticket)
{
    std::lock_guard lock(m_mutex);
    if (ticket && ticket->admitted)
        drop(*ticket);
}

std::size_t ConnectionLimits::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::size_t ConnectionLimits::countFrom(const std::string& address) const
{
    std::lock_guard lock(m_mutex);
    auto known = m_addresses.find(address);
    return known == m_addresses.end() ? 0 : known->second.count;
}

} // namespace bserver
