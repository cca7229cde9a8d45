/*
 * Numbers events, keeps the latest ones in a bounded queue and wakes the registered listeners. A
 * wake carries no data: the woken side calls newer() with the last id it has seen and gets what
 * followed. One mutex guards the queue, the listeners and the closed flag.
 */
#include "Events.h"

namespace sensord {

namespace {
// After event 300 the queue holds 45 to 300; a client that last saw 10 gets only those.
const size_t kHistory = 256;
}

void EventHub::publish(const std::string& name, const std::string& data) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_history.push_back(Event{m_nextId++, name, data});
        while (m_history.size() > kHistory) m_history.pop_front();
    }
    wakeAll();
}

// The wakes are copied under the lock and called without it, so a wake may call back into the hub.
// One may therefore still run just after removeListener().
void EventHub::wakeAll() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& l : m_listeners)
            if (l.second) wakes.push_back(l.second);
    }
    for (const auto& wake : wakes) wake();
}

bool EventHub::newer(unsigned long long lastId, std::vector<Event>& out) {
    // Events are handed out even after the close; only the return value tells of it.
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Event& e : m_history)
        if (e.id > lastId) out.push_back(e);
    return !m_bClosed;
}

unsigned long long EventHub::lastId() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextId - 1;
}

void EventHub::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
    }
    wakeAll();
}

bool EventHub::closed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

unsigned long EventHub::addListener(int limit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // 0 is free to mean refusal because listener ids start at 1.
    if (m_bClosed || static_cast<int>(m_listeners.size()) >= limit) return 0;
    unsigned long id = m_nNextListener++;
    // An empty wake holds the place, counted against the limit, until setWake().
    m_listeners[id] = [] {};
    return id;
}

void EventHub::setWake(unsigned long id, std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listeners.find(id);
    if (it != m_listeners.end()) it->second = std::move(wake);
}

void EventHub::removeListener(unsigned long id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(id);
}

std::string EventHub::format(const Event& e) {
    return "id: " + std::to_string(e.id) + "\nevent: " + e.name + "\ndata: " + e.data + "\n\n";
}

}  // namespace sensord
