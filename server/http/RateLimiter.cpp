/*
 * Limits how often a key may act, with one token bucket per key. A new key starts with a full
 * bucket; take() refills it for the time passed, then spends one token or returns the seconds to
 * wait. The buckets are shared under m_mutex.
 */
#include "http/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace bserver {

RateLimiter::RateLimiter(double capacity, std::chrono::milliseconds period, std::size_t maxKeys, Clock clock)
    : m_capacity(capacity)
    , m_perSecond(period.count() > 0 ? capacity * 1000.0 / static_cast<double>(period.count()) : 0)
    , m_maxKeys(std::max<std::size_t>(maxKeys, 1))
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{ }

void RateLimiter::refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const
{
    const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
    if (seconds > 0)
        bucket.tokens = std::min(m_capacity, bucket.tokens + seconds * m_perSecond);
    bucket.updated = now;
}

void RateLimiter::prune(std::chrono::steady_clock::time_point now)
{
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        refill(it->second, now);
        // A full bucket behaves just like a new one, so dropping it changes nothing for its key.
        it = it->second.tokens >= m_capacity ? m_buckets.erase(it) : std::next(it);
    }
    // If no bucket was full, all are forgotten to keep the map bounded, and every key starts full
    // again.
    if (m_buckets.size() >= m_maxKeys)
        m_buckets.clear();
}

std::optional<long long> RateLimiter::take(const std::string& key)
{
    if (m_capacity <= 0)
        return std::nullopt;
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_maxKeys)
            prune(now);
        it = m_buckets.emplace(key, Bucket { m_capacity, now }).first;
    }
    Bucket& bucket = it->second;
    refill(bucket, now);
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return std::nullopt;
    }
    if (m_perSecond <= 0)
        return 3600;
    // With 30 tokens an hour and 0.25 left, the missing 0.75 takes 90 seconds.
    const double wait = (1.0 - bucket.tokens) / m_perSecond;
    return std::max<long long>(1, static_cast<long long>(std::ceil(wait)));
}

} // namespace bserver
