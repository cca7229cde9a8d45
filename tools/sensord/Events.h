// Server-sent events: every change a page should show at once (scheme
// switches, mode, day/night, values changed by anyone, what is unsaved,
// the clock), kept in a short history so that a client that reconnects
// misses nothing recent.
#ifndef SENSORD_EVENTS_H
#define SENSORD_EVENTS_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sensord {

struct Event {
    unsigned long long id;
    std::string name;
    std::string data;  // one line of JSON
};

class EventHub {
public:
    // Every event gets the next id.
    void publish(const std::string& name, const std::string& data);
    // Events after lastId; waits up to timeoutMs for one. Returns false
    // once the hub is closed.
    bool waitNewer(unsigned long long lastId, int timeoutMs, std::vector<Event>& out);
    unsigned long long lastId();
    // Wakes every waiting client for good (shutdown).
    void close();
    bool closed();

    // Listeners are counted so that they cannot take every worker.
    bool addListener(int limit);
    void removeListener();

    // The SSE text of an event.
    static std::string format(const Event& event);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Event> m_history;
    unsigned long long m_nextId = 1;
    bool m_bClosed = false;
    int m_nListeners = 0;
};

}  // namespace sensord

#endif
