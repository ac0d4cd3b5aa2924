#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace bserver {

// Caps the connections the server holds: in total, and from one address. A connection is
// idle while it waits for the first byte of its TLS handshake or of its next request; every
// other state is busy. At a cap, a new connection takes the place of the oldest idle one in
// the same scope (the address, or all), which is closed; when none is idle, the new one is
// refused. So a flood of silent connections cannot lock others out, and a busy server
// finishes what it started. Thread-safe.
class ConnectionLimits {
public:
    struct Entry;
    // Holds an admitted connection's place until released.
    using Ticket = std::shared_ptr<Entry>;

    // 0 for either: no cap of that kind.
    ConnectionLimits(std::size_t total, std::size_t perAddress);
    ~ConnectionLimits();
    ConnectionLimits(const ConnectionLimits&) = delete;
    ConnectionLimits& operator=(const ConnectionLimits&) = delete;

    // A place for a new, busy connection from `address`, or nullptr when refused. `close` is
    // called, under the lock, when the connection has to make room for another: it must only
    // ask the connection to end, without waiting for it. The place is freed at once then.
    Ticket admit(const std::string& address, std::function<void()> close);
    void setIdle(const Ticket& ticket, bool idle);
    // Closes every idle connection (as when it makes room for another).
    void closeIdle();
    // Frees the place; a second call, or one after the connection was closed for another,
    // does nothing.
    void release(const Ticket& ticket);

    std::size_t count() const;
    std::size_t countFrom(const std::string& address) const;

private:
    struct Address;
    void drop(Entry& entry);
    bool evictOldestIdle(std::list<Entry*>& idle);

    const std::size_t m_total;
    const std::size_t m_perAddress;
    mutable std::mutex m_mutex;
    std::size_t m_count = 0;
    // Idle connections, oldest first.
    std::list<Entry*> m_idle;
    std::unordered_map<std::string, Address> m_addresses;
};

} // namespace bserver
