// Server-sent events: every change a page should show at once (scheme
// switches, mode, day/night, values changed by anyone, what is unsaved,
// the clock, the lens moved by any client), kept in a short history so that a client that reconnects
// misses nothing recent.
#ifndef SENSORD_EVENTS_H
#define SENSORD_EVENTS_H

#include <deque>
#include <functional>
#include <map>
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
    // Events after lastId, without waiting. Returns false once the hub is
    // closed.
    bool newer(unsigned long long lastId, std::vector<Event>& out);
    unsigned long long lastId();
    // Wakes every waiting client for good (shutdown).
    void close();
    bool closed();

    // Listeners are counted, each with its wake, called (outside the hub's
    // lock) at every event and at the close. addListener gives its id, or
    // 0 when limit listeners are there already.
    unsigned long addListener(int limit);
    void setWake(unsigned long id, std::function<void()> wake);
    void removeListener(unsigned long id);

    // The SSE text of an event.
    static std::string format(const Event& event);

private:
    void wakeAll();

    std::mutex m_mutex;
    std::deque<Event> m_history;
    unsigned long long m_nextId = 1;
    bool m_bClosed = false;
    unsigned long m_nNextListener = 1;
    std::map<unsigned long, std::function<void()>> m_listeners;
};

}  // namespace sensord

#endif
