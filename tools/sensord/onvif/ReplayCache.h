// The logins already seen, so that a captured request cannot be sent
// again while its timestamp is still accepted. Keyed on the digest and the
// request body together: a client that reseeds its random numbers every
// second sends the same nonce for different requests, which are not
// replays.
#ifndef SENSORD_ONVIF_REPLAYCACHE_H
#define SENSORD_ONVIF_REPLAYCACHE_H

#include <time.h>

#include <map>
#include <mutex>
#include <string>

namespace onvif {

class ReplayCache {
public:
    explicit ReplayCache(size_t capacity = 4096) : m_capacity(capacity) {}

    // False when the key was seen and has not expired; otherwise keeps it
    // until expires. Expired keys are dropped; when full, the one that
    // expires first makes room.
    bool firstUse(const std::string& key, time_t now, time_t expires);
    size_t size() const;

private:
    void dropExpired(time_t now);

    size_t m_capacity;
    mutable std::mutex m_mutex;
    std::map<std::string, time_t> m_seen;        // key -> expiry
    std::multimap<time_t, std::string> m_order;  // expiry -> key
};

}  // namespace onvif

#endif
