// The logins already used, so that a captured one cannot be used again
// while its timestamp is still accepted. A login authorises at most one
// request that changes state; within a short grace of its first use it may
// serve reads besides (clients that reseed their random numbers every
// second send one nonce and one time for requests in quick succession, a
// read and the change after it among them). Nothing unexpired is ever
// forgotten: when the cache is full, new logins are refused until old ones
// expire.
#ifndef SENSORD_ONVIF_REPLAYCACHE_H
#define SENSORD_ONVIF_REPLAYCACHE_H

#include <time.h>

#include <map>
#include <mutex>
#include <string>

namespace onvif {

class ReplayCache {
public:
    enum class Use {
        First,   // not seen before: kept until it expires
        Repeat,  // seen, and used again within the grace: by a read, or by its one change
        Replay,  // seen: refused
        Full,    // not seen, and no room without forgetting a live login: refused
    };

    explicit ReplayCache(size_t capacity, int graceSeconds = 2) : m_capacity(capacity), m_nGrace(graceSeconds) {}

    // A login used once: a WS-Security token (user, nonce and time).
    Use use(const std::string& login, time_t now, time_t expires, bool changes);
    // A login of a counted series (HTTP digest: the nonce, its count and
    // the client's nonce): each use must count higher than the last.
    Use useCounted(const std::string& series, unsigned long long count, const std::string& clientNonce, time_t now,
                   time_t expires, bool changes);
    size_t size() const;
    size_t capacity() const { return m_capacity; }
    int grace() const { return m_nGrace; }

private:
    struct Key {
        unsigned char bytes[20];
        bool operator<(const Key& other) const;
        bool operator==(const Key& other) const;
    };
    struct Entry {
        time_t expires;
        time_t firstUse;  // of the last count
        bool changed;     // it served a change
        unsigned long long count;
        Key clientNonce;
    };
    static Key keyOf(const std::string& text);
    void dropExpired(time_t now);
    Use seenAgain(Entry& entry, time_t now, bool changes) const;
    bool insert(const Key& key, const Entry& entry);

    size_t m_capacity;
    int m_nGrace;
    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_seen;
    std::multimap<time_t, Key> m_order;  // expiry -> key
};

}  // namespace onvif

#endif
