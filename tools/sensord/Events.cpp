#include "Events.h"

#include <chrono>

namespace sensord {

namespace {
const size_t kHistory = 256;
}

void EventHub::publish(const std::string& name, const std::string& data) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_history.push_back(Event{m_nextId++, name, data});
        while (m_history.size() > kHistory) m_history.pop_front();
    }
    m_cond.notify_all();
}

bool EventHub::waitNewer(unsigned long long lastId, int timeoutMs, std::vector<Event>& out) {
    out.clear();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return m_bClosed || (!m_history.empty() && m_history.back().id > lastId); });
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
    m_cond.notify_all();
}

bool EventHub::closed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

bool EventHub::addListener(int limit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bClosed || m_nListeners >= limit) return false;
    ++m_nListeners;
    return true;
}

void EventHub::removeListener() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nListeners;
}

std::string EventHub::format(const Event& e) {
    return "id: " + std::to_string(e.id) + "\nevent: " + e.name + "\ndata: " + e.data + "\n\n";
}

}  // namespace sensord
