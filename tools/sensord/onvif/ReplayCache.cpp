/*
 * Decides under one lock whether a login is new, a permitted repeat or a replay. Each login is
 * hashed to a fixed key held in two maps, one to find it and one ordered by expiry. Both entry
 * points drop what has expired before they look the key up, so the capacity counts live logins
 * only.
 */
#include "ReplayCache.h"

#include <string.h>

#include <algorithm>

#include "Hashes.h"

namespace onvif {

bool ReplayCache::Key::operator<(const Key& other) const { return memcmp(bytes, other.bytes, sizeof(bytes)) < 0; }
bool ReplayCache::Key::operator==(const Key& other) const { return memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }

ReplayCache::Key ReplayCache::keyOf(const std::string& text) {
    std::string digest = sha1(text);
    Key key;
    memset(key.bytes, 0, sizeof(key.bytes));
    memcpy(key.bytes, digest.data(), std::min(digest.size(), sizeof(key.bytes)));
    return key;
}

void ReplayCache::dropExpired(time_t now) {
    // An entry that expires exactly now is kept. Both maps lose it together, or a stale key would
    // hold room.
    while (!m_order.empty() && m_order.begin()->first < now) {
        m_seen.erase(m_order.begin()->second);
        m_order.erase(m_order.begin());
    }
}

ReplayCache::Use ReplayCache::seenAgain(Entry& entry, time_t now, bool changes) const {
    // With a grace of 2, a first use at 100 allows 102 but not 103. A clock set back before the
    // first use counts as outside.
    bool withinGrace = now >= entry.firstUse && now - entry.firstUse <= m_nGrace;
    if (!withinGrace || (changes && entry.changed)) return Use::Replay;
    entry.changed = entry.changed || changes;
    return Use::Repeat;
}

bool ReplayCache::insert(const Key& key, const Entry& entry) {
    if (m_seen.size() >= m_capacity) return false;
    m_seen[key] = entry;
    m_order.emplace(entry.expires, key);
    return true;
}

ReplayCache::Use ReplayCache::use(const std::string& login, time_t now, time_t expires, bool changes) {
    Key key = keyOf(login);
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired(now);
    auto it = m_seen.find(key);
    if (it != m_seen.end()) return seenAgain(it->second, now, changes);
    Entry entry{expires, now, changes, 0, Key()};
    return insert(key, entry) ? Use::First : Use::Full;
}

ReplayCache::Use ReplayCache::useCounted(const std::string& series, unsigned long long count,
                                         const std::string& clientNonce, time_t now, time_t expires, bool changes) {
    Key key = keyOf(series), client = keyOf(clientNonce);
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired(now);
    auto it = m_seen.find(key);
    if (it == m_seen.end()) {
        Entry entry{expires, now, changes, count, client};
        return insert(key, entry) ? Use::First : Use::Full;
    }
    Entry& entry = it->second;
    // A higher count is a fresh login: its grace starts anew and it may serve a change again.
    if (count > entry.count) {
        entry.count = count;
        entry.clientNonce = client;
        entry.firstUse = now;
        entry.changed = changes;
        return Use::First;
    }
    if (count == entry.count && entry.clientNonce == client) return seenAgain(entry, now, changes);
    return Use::Replay;
}

size_t ReplayCache::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen.size();
}

}  // namespace onvif
