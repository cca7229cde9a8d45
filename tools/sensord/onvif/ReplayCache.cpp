/*
 * Lets each key through once until it expires, using a lookup by key and a list sorted by expiry
 * that must change together, under one lock.
 */
#include "ReplayCache.h"

namespace onvif {

void ReplayCache::dropExpired(time_t now) {
    // Soonest expiry first, so the loop can stop early; a key expiring exactly now is still held.
    while (!m_order.empty() && m_order.begin()->first < now) {
        m_seen.erase(m_order.begin()->second);
        m_order.erase(m_order.begin());
    }
}

bool ReplayCache::firstUse(const std::string& key, time_t now, time_t expires) {
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired(now);
    if (m_seen.count(key) != 0) return false;
    if (m_seen.size() >= m_capacity && !m_order.empty()) {
        m_seen.erase(m_order.begin()->second);
        m_order.erase(m_order.begin());
    }
    m_seen[key] = expires;
    m_order.emplace(expires, key);
    return true;
}

size_t ReplayCache::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen.size();
}

}  // namespace onvif
