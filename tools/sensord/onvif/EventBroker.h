// The Event service's pull points: subscriptions with a topic filter, a
// bounded queue each and a termination time, fed with the camera's
// messages and read by PullMessages, which waits for them without holding
// a thread. Knows nothing of sensord or of HTTP.
#ifndef SENSORD_ONVIF_EVENTBROKER_H
#define SENSORD_ONVIF_EVENTBROKER_H

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace onvif {

typedef std::vector<std::pair<std::string, std::string>> Items;  // SimpleItem names and values

struct EventMessage {
    std::string topic;  // "sns:DayNight/State": prefix sns, the camera's topic namespace
    bool property = false;
    std::string operation;  // "Initialized", "Changed" or "" for an event that is no property
    time_t utc = 0;
    Items source;
    Items data;
    // The topic below its namespace's prefix, as filters name it.
    std::string path() const { return topic.substr(topic.find(':') + 1); }
};

// A topic filter: the topics asked for, each whole or with its subtree.
struct TopicFilter {
    bool all = true;
    std::vector<std::pair<std::string, bool>> topics;  // ("DayNight/State", false), ("Scheme", true): subtree
    bool accepts(const std::string& topic) const;      // topic without its prefix
};

class EventBroker {
public:
    explicit EventBroker(std::function<time_t()> utcNow);
    ~EventBroker();

    static constexpr size_t kMaxSubscriptions = 8;
    static constexpr size_t kMaxQueue = 64;         // the oldest go first past it
    static constexpr long kMaxTerminationS = 3600;  // a subscription lives at most this long without a Renew
    static constexpr long kDefaultTerminationS = 60;
    static constexpr long kMaxPullS = 60;  // a PullMessages waits at most this long
    static constexpr size_t kMaxMessageLimit = 100;

    // A new subscription; its id, or "" when every place is taken.
    // Its queue starts with the current properties.
    std::string subscribe(const TopicFilter& filter, time_t termination, const std::vector<EventMessage>& properties);
    // False for an unknown or expired id.
    bool renew(const std::string& id, time_t termination);
    bool unsubscribe(const std::string& id);
    bool termination(const std::string& id, time_t& out);
    // The current properties again, ahead of what is queued.
    bool synchronize(const std::string& id, const std::vector<EventMessage>& properties);

    // Every subscription whose filter takes it.
    void publish(const EventMessage& message);

    // One PullMessages: up to limit messages, once there are any or when
    // the wait is over. ready() may be asked again after each wake.
    class Pull {
    public:
        virtual ~Pull() = default;
        virtual void attach(std::function<void()> wake) = 0;
        // True once the answer is there: the messages (none when the wait
        // ended without any) and whether the subscription still exists.
        virtual bool ready(std::vector<EventMessage>& out, bool& gone) = 0;
    };
    std::shared_ptr<Pull> pull(const std::string& id, size_t limit, long waitMs);

    // Ends every wait for good: the service stops.
    void close();
    bool closed();

private:
    struct Subscription {
        TopicFilter filter;
        time_t termination = 0;
        std::deque<EventMessage> queue;
        std::function<void()> wake;  // of the PullMessages waiting, if any
    };
    class PullImpl;

    void expire();  // under m_mutex
    void timers();
    bool take(const std::string& id, size_t limit, std::vector<EventMessage>& out, bool& gone);
    void setWake(const std::string& id, std::function<void()> wake);
    void addDeadline(std::chrono::steady_clock::time_point when, std::function<void()> wake);

    std::function<time_t()> m_utcNow;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<std::string, Subscription> m_subscriptions;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_deadlines;
    bool m_bClosed = false;
    std::thread m_timer;
};

}  // namespace onvif

#endif
