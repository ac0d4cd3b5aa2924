#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace bserver {

// A token bucket per key (an identity, an address): each key may spend `capacity` requests
// at once and earns them back evenly over `period`. Thread-safe. Memory stays bounded: past
// `maxKeys` keys, the ones whose bucket has filled up again are forgotten, and should that
// not free room, every key is (a flood of fresh keys then only resets the buckets).
class RateLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // capacity 0 lets everything through.
    RateLimiter(double capacity, std::chrono::milliseconds period, std::size_t maxKeys = 100'000, Clock clock = {});

    // Spends one request of `key`. nullopt when allowed; otherwise the whole seconds (at least
    // 1) until one is earned back, for "Retry-After".
    std::optional<long long> take(const std::string& key);

    bool enabled() const { return m_capacity > 0; }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point updated;
    };
    void refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const;
    void prune(std::chrono::steady_clock::time_point now);

    double m_capacity;
    double m_perSecond;
    std::size_t m_maxKeys;
    Clock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};

} // namespace bserver
