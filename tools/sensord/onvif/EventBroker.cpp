/*
 * Queues event messages for each subscription and lets a pull wait for them without a thread of
 * its own. publish() puts a message in each queue whose filter accepts it and calls that
 * subscription's wake; the woken side then asks ready(), which empties the queue through take().
 * One timer thread calls the wakes whose deadline has passed. All of it shares one mutex, and
 * wakes run only after that is let go, because they may come back into the broker, which would
 * deadlock on it. Expired subscriptions are swept when calls come in, not by the timer.
 */
#include "EventBroker.h"

#include "Hashes.h"

namespace onvif {

bool TopicFilter::accepts(const std::string& topic) const {
    if (all) return true;
    for (const auto& t : topics) {
        if (topic == t.first) return true;
        // The slash is part of the comparison, so ("Scheme", true) takes "Scheme/Current" but not
        // "SchemeX/Current".
        if (t.second && topic.compare(0, t.first.size() + 1, t.first + "/") == 0) return true;
    }
    return false;
}

// One wait on one subscription. It keeps a reference to the broker, which must outlive it, and
// only the id, so the subscription may end meanwhile.
class EventBroker::PullImpl : public EventBroker::Pull {
public:
    PullImpl(EventBroker& broker, const std::string& id, size_t limit, std::chrono::steady_clock::time_point deadline)
        : m_broker(broker), m_id(id), m_nLimit(limit), m_deadline(deadline) {}

    void attach(std::function<void()> wake) override {
        m_broker.setWake(m_id, wake);
        // Without this a quiet subscription would never be asked again. For an id that is already
        // gone it is also the only wake left.
        m_broker.addDeadline(m_deadline, wake);
    }

    bool ready(std::vector<EventMessage>& out, bool& gone) override {
        out.clear();
        // take() returns true in every case, so what decides is whether there are messages or the
        // subscription is gone.
        if (m_broker.take(m_id, m_nLimit, out, gone) && (!out.empty() || gone)) return true;
        return std::chrono::steady_clock::now() >= m_deadline;
    }

private:
    EventBroker& m_broker;
    std::string m_id;
    size_t m_nLimit;
    std::chrono::steady_clock::time_point m_deadline;
};

// The thread starts here and uses the mutex, condition and maps at once, so m_timer has to stay
// the last member declared.
EventBroker::EventBroker(std::function<time_t()> utcNow) : m_utcNow(std::move(utcNow)), m_timer([this] { timers(); }) {}

EventBroker::~EventBroker() { close(); }

void EventBroker::close() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The destructor calls close() again after an explicit one; the second call ends here.
        if (m_bClosed) return;
        m_bClosed = true;
        for (auto& s : m_subscriptions)
            if (s.second.wake) wakes.push_back(s.second.wake);
        for (auto& d : m_deadlines) wakes.push_back(d.second);
        m_deadlines.clear();
        m_cond.notify_all();
    }
    for (auto& w : wakes) w();
    // Joined with the mutex free, as the timer thread needs it to see m_bClosed and leave its
    // loop.
    if (m_timer.joinable()) m_timer.join();
}

bool EventBroker::closed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

// The waits that end by time: one thread for all of them.
void EventBroker::timers() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bClosed) {
        if (m_deadlines.empty()) {
            m_cond.wait(lock);
            continue;
        }
        // A copy: the entry may go while the lock is let go.
        std::chrono::steady_clock::time_point first = m_deadlines.begin()->first;
        // Notified before the time: an earlier deadline may have come in or the broker closed, so
        // look again from the top.
        if (m_cond.wait_until(lock, first) == std::cv_status::no_timeout) continue;
        auto now = std::chrono::steady_clock::now();
        std::vector<std::function<void()>> due;
        while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
            due.push_back(m_deadlines.begin()->second);
            m_deadlines.erase(m_deadlines.begin());
        }
        lock.unlock();
        for (auto& w : due) w();
        lock.lock();
    }
}

void EventBroker::addDeadline(std::chrono::steady_clock::time_point when, std::function<void()> wake) {
    bool closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closed = m_bClosed;
        if (!closed) {
            m_deadlines.emplace(when, wake);
            m_cond.notify_all();
        }
    }
    // close() has already emptied the deadlines and the timer is ending, so nobody else would call
    // this wake.
    if (closed) wake();
}

// A subscription still lives in the second of its termination time and goes in the next one.
void EventBroker::expire() {
    time_t now = m_utcNow();
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();)
        it = it->second.termination < now ? m_subscriptions.erase(it) : std::next(it);
}

std::string EventBroker::subscribe(const TopicFilter& filter, time_t termination,
                                   const std::vector<EventMessage>& properties) {
    std::lock_guard<std::mutex> lock(m_mutex);
    expire();
    if (m_bClosed || m_subscriptions.size() >= kMaxSubscriptions) return "";
    std::string id = hexText(randomBytes(12));
    Subscription& s = m_subscriptions[id];
    s.filter = filter;
    s.termination = termination;
    for (const EventMessage& m : properties)
        if (filter.accepts(m.path())) s.queue.push_back(m);
    return id;
}

bool EventBroker::renew(const std::string& id, time_t termination) {
    std::lock_guard<std::mutex> lock(m_mutex);
    expire();
    auto it = m_subscriptions.find(id);
    if (it == m_subscriptions.end()) return false;
    it->second.termination = termination;
    return true;
}

bool EventBroker::unsubscribe(const std::string& id) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        expire();
        auto it = m_subscriptions.find(id);
        if (it == m_subscriptions.end()) return false;
        // Copied first, since erasing the entry destroys it.
        wake = it->second.wake;
        m_subscriptions.erase(it);
    }
    if (wake) wake();  // a PullMessages waiting on it answers now
    return true;
}

bool EventBroker::termination(const std::string& id, time_t& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    expire();
    auto it = m_subscriptions.find(id);
    if (it == m_subscriptions.end()) return false;
    out = it->second.termination;
    return true;
}

bool EventBroker::synchronize(const std::string& id, const std::vector<EventMessage>& properties) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        expire();
        auto it = m_subscriptions.find(id);
        if (it == m_subscriptions.end()) return false;
        Subscription& s = it->second;
        // Backwards with push_front keeps the order: properties A, B ahead of a queued X give A,
        // B, X. Past the bound the newest go here, so the properties stay.
        for (auto m = properties.rbegin(); m != properties.rend(); ++m)
            if (s.filter.accepts(m->path())) s.queue.push_front(*m);
        while (s.queue.size() > kMaxQueue) s.queue.pop_back();
        wake = s.wake;
    }
    if (wake) wake();
    return true;
}

void EventBroker::publish(const EventMessage& message) {
    std::vector<std::function<void()>> wakes;
    std::string topic = message.path();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        expire();
        for (auto& entry : m_subscriptions) {
            Subscription& s = entry.second;
            if (!s.filter.accepts(topic)) continue;
            s.queue.push_back(message);
            // With 64 queued, the next message pushes out the oldest.
            if (s.queue.size() > kMaxQueue) s.queue.pop_front();
            if (s.wake) wakes.push_back(s.wake);
        }
    }
    for (auto& w : wakes) w();
}

bool EventBroker::take(const std::string& id, size_t limit, std::vector<EventMessage>& out, bool& gone) {
    std::lock_guard<std::mutex> lock(m_mutex);
    expire();
    auto it = m_subscriptions.find(id);
    gone = it == m_subscriptions.end() || m_bClosed;
    if (gone) return true;
    std::deque<EventMessage>& q = it->second.queue;
    while (!q.empty() && out.size() < limit) {
        // Messages leave the queue as they are handed out; those past the limit wait for the next
        // pull.
        out.push_back(q.front());
        q.pop_front();
    }
    return true;
}

void EventBroker::setWake(const std::string& id, std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_subscriptions.find(id);
    // A later pull replaces the wake of an earlier one. It stays until then or until the
    // subscription ends, so it may be called after its pull has answered.
    if (it != m_subscriptions.end()) it->second.wake = std::move(wake);
}

std::shared_ptr<EventBroker::Pull> EventBroker::pull(const std::string& id, size_t limit, long waitMs) {
    if (waitMs > kMaxPullS * 1000) waitMs = kMaxPullS * 1000;
    // A wait of 0 puts the deadline at now, so the first ready() answers, with or without
    // messages.
    if (waitMs < 0) waitMs = 0;
    return std::make_shared<PullImpl>(*this, id, limit,
                                      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

}  // namespace onvif
