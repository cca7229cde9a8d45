// The Event service: pull-point subscriptions on the camera's topics, their
// messages read by PullMessages (a wait bounded in time and count), kept
// alive by Renew, ended by Unsubscribe or their termination time.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

#include "EventTopics.h"
#include "Services.h"

namespace onvif {

namespace {

// An xs:duration of days, hours, minutes and seconds ("PT1M", "PT0.5S",
// "P1DT2H"), in milliseconds; false for anything else (years and months
// have no fixed length).
bool parseDuration(const std::string& text, long long& ms) {
    size_t i = 0;
    // The shortest form has three characters, such as "P1D".
    if (text.size() < 3 || text[i++] != 'P') return false;
    bool inTime = false, any = false;
    double total = 0;
    while (i < text.size()) {
        // The T may come once. It parts days from the time units and makes M mean minutes; an M
        // before it would be months and is refused below.
        if (text[i] == 'T') {
            if (inTime) return false;
            inTime = true;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && (isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
        // Refuses a unit without a number, a number without a unit and numbers of more than 12
        // characters.
        if (i == start || i == text.size() || i - start > 12) return false;
        double v = atof(text.substr(start, i - start).c_str());
        char unit = text[i++];
        if (!inTime && unit == 'D')
            total += v * 86400;
        else if (inTime && unit == 'H')
            total += v * 3600;
        else if (inTime && unit == 'M')
            total += v * 60;
        else if (inTime && unit == 'S')
            total += v;
        else
            return false;
        any = true;
    }
    // The bound in seconds keeps the milliseconds at 1e12 or less, well inside a long long.
    // "PT0.5S" gives 500, "P1DT2H" gives 93600000.
    if (!any || total > 1e9) return false;
    ms = static_cast<long long>(total * 1000);
    return true;
}

// "2027-01-03T08:00:00Z" (UTC, seconds optional fraction).
bool parseUtc(const std::string& text, time_t& out) {
    struct tm tm;
    // strptime sets only the fields its format names, so the others must start at zero.
    memset(&tm, 0, sizeof(tm));
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (end == nullptr) return false;
    // Steps over the point and its digits; the fraction is dropped, so "08:00:00.750Z" reads as
    // 08:00:00.
    if (*end == '.')
        while (isdigit(static_cast<unsigned char>(*++end))) {
        }
    // Only a closing Z will do: offsets such as "+02:00", a missing zone or trailing text are
    // refused.
    if (strcmp(end, "Z") != 0) return false;
    // timegm takes the fields as UTC, where mktime would apply the host's time zone.
    out = timegm(&tm);
    return true;
}

Fault invalidTermination(const std::string& reason) { return invalidArg("ter:InvalidTerminationTime", reason); }

// A termination time as a duration from now or an absolute UTC time;
// past the longest life a subscription gets, that life.
time_t readTermination(xmlNodePtr node, time_t now) {
    if (node == nullptr) return now + EventBroker::kDefaultTerminationS;
    std::string text = textOf(node);
    long long ms = 0;
    time_t at = 0;
    // Rounded up to whole seconds: "PT0.5S" is (500 + 999) / 1000 = 1 second, which is still in
    // the future, while "PT0S" stays at now and is refused below.
    if (parseDuration(text, ms))
        at = now + static_cast<time_t>((ms + 999) / 1000);
    else if (!parseUtc(text, at))
        throw invalidTermination("'" + text + "' is neither a duration nor a UTC time");
    if (at <= now) throw invalidTermination("the termination time " + text + " is not in the future");
    // A time too far ahead is shortened, not refused; the caller reports the time returned here,
    // so the client learns what it really got.
    if (at > now + EventBroker::kMaxTerminationS) at = now + EventBroker::kMaxTerminationS;
    return at;
}

// A filter's topic expressions: alternatives joined by '|', each a topic
// of the camera's namespace, whole or with "//." for its subtree.
TopicFilter readFilter(xmlNodePtr filter) {
    TopicFilter f;
    xmlNodePtr expr = firstChild(filter, kNsNotification, "TopicExpression");
    // With no topic expression the default filter stands, which takes every topic.
    if (expr == nullptr) return f;
    std::string dialect = attributeOf(expr, "Dialect");
    if (dialect != kTopicDialectSet && dialect != kTopicDialectConcrete)
        throw invalidArg("ter:InvalidFilterFault", "topic expressions of dialect '" + dialect +
                                                       "' are not offered (GetEventProperties lists the dialects)");
    // From here on only listed topics pass. If every alternative is skipped below, the
    // subscription is still made but its filter takes nothing.
    f.all = false;
    std::stringstream in(textOf(expr));
    std::string alt;
    while (std::getline(in, alt, '|')) {
        // Blanks and line breaks around an alternative don't count, and one that is nothing else
        // is skipped.
        size_t b = alt.find_first_not_of(" \t\r\n"), e = alt.find_last_not_of(" \t\r\n");
        if (b == std::string::npos) continue;
        alt = alt.substr(b, e - b + 1);
        // "sns:Scheme//." becomes "sns:Scheme" with subtree set, and is stored below as ("Scheme",
        // true).
        bool subtree = alt.size() > 3 && alt.compare(alt.size() - 3, 3, "//.") == 0;
        if (subtree) alt.erase(alt.size() - 3);
        size_t colon = alt.find(':');
        // Without a prefix there is no namespace to check, so the alternative is skipped.
        if (colon == std::string::npos || colon == 0) continue;
        // The prefix is looked up where the expression stands, so a client may bind any prefix to
        // the camera's namespace. Only the part after the colon is kept, which is the form
        // EventMessage::path() gives.
        xmlNsPtr ns = xmlSearchNs(expr->doc, expr, BAD_CAST alt.substr(0, colon).c_str());
        // Another namespace's topics: none of the camera's match them.
        if (ns == nullptr || ns->href == nullptr || strcmp(reinterpret_cast<const char*>(ns->href), kNsTopics) != 0)
            continue;
        f.topics.push_back({alt.substr(colon + 1), subtree});
    }
    return f;
}

// The same fault for an id that never was, has expired or was unsubscribed: the broker keeps no
// trace by which to tell them apart.
Fault noSubscription(const std::string& id) {
    return invalidArg("ter:ResourceUnknown", "no subscription '" + id + "' (it ended, or was never made)");
}

// A PullMessages answer once its messages are there or its wait is over.
class PullAnswer : public DeferredBody {
public:
    PullAnswer(std::shared_ptr<EventBroker::Pull> pull, EventBroker& broker, std::string id,
               std::function<time_t()> utcNow)
        : m_pull(std::move(pull)), m_broker(broker), m_id(std::move(id)), m_utcNow(std::move(utcNow)) {}

    void attach(std::function<void()> wake) override { m_pull->attach(std::move(wake)); }

    // Leaves body alone while it returns false. Once it returns true the messages have been taken
    // from the queue, so that body is the only place they are.
    bool ready(std::string& body) override {
        std::vector<EventMessage> messages;
        bool gone = false;
        if (!m_pull->ready(messages, gone)) return false;
        time_t now = m_utcNow(), until = now;
        // Asked before gone, because take() reports gone for a closed broker too and the client
        // would be told its subscription had ended.
        if (m_broker.closed()) {
            body = faultEnvelope(Fault{"env:Receiver", {"ter:Action"}, "the device is stopping"});
            return true;
        }
        // The termination time is read again now, as a Renew may have moved it during the wait and
        // the subscription may have ended since the messages were taken.
        if (gone || !m_broker.termination(m_id, until)) {
            body = faultEnvelope(noSubscription(m_id));
            return true;
        }
        std::string out = std::string("<tev:PullMessagesResponse") + kEventNamespaces + ">" +
                          element("tev:CurrentTime", utcText(now)) + element("tev:TerminationTime", utcText(until));
        // When the wait ran out there are no messages, and the answer carries just the two times.
        for (const EventMessage& m : messages) out += notificationXml(m);
        body = envelope(out + "</tev:PullMessagesResponse>");
        return true;
    }

private:
    std::shared_ptr<EventBroker::Pull> m_pull;
    EventBroker& m_broker;
    std::string m_id;
    std::function<time_t()> m_utcNow;
};

}  // namespace

std::vector<EventMessage> Services::properties(const char* operation) {
    CameraState s;
    // If the state can't be read there are no properties: a new subscription then starts with an
    // empty queue instead of failing.
    if (!m_camera.state(s)) return {};
    return stateMessages(s, operation, m_utcNow());
}

std::string Services::getEventServiceCapabilities(const Call&) {
    return std::string("<tev:GetServiceCapabilitiesResponse") + kEventNamespaces +
           "><tev:Capabilities WSSubscriptionPolicySupport=\"false\" "
           "WSPausableSubscriptionManagerInterfaceSupport=\"false\" MaxNotificationProducers=\"0\" MaxPullPoints=\"" +
           std::to_string(EventBroker::kMaxSubscriptions) +
           "\" PersistentNotificationStorage=\"false\"/></tev:GetServiceCapabilitiesResponse>";
}

// The two dialects listed are the ones readFilter() accepts; keep them in step.
std::string Services::getEventProperties(const Call&) {
    return std::string("<tev:GetEventPropertiesResponse") + kEventNamespaces + ">" +
           element("tev:TopicNamespaceLocation", kNsTopics) + "<wsnt:FixedTopicSet>true</wsnt:FixedTopicSet>" +
           topicSetXml() + element("wsnt:TopicExpressionDialect", kTopicDialectSet) +
           element("wsnt:TopicExpressionDialect", kTopicDialectConcrete) +
           // No message content filter: a single empty address says so.
           "<tev:MessageContentFilterDialect></tev:MessageContentFilterDialect>" +
           element("tev:MessageContentSchemaLocation", "http://www.onvif.org/ver10/schema/onvif.xsd") +
           "</tev:GetEventPropertiesResponse>";
}

std::string Services::createPullPointSubscription(const Call& call) {
    time_t now = m_utcNow();
    // Filter and time are read before subscribing, so a request refused for either takes up none
    // of the few places.
    TopicFilter filter = readFilter(firstChild(call.operation(), kNsEvents, "Filter"));
    time_t until = readTermination(firstChild(call.operation(), kNsEvents, "InitialTerminationTime"), now);
    std::string id = m_events.subscribe(filter, until, properties("Initialized"));
    if (id.empty())
        throw Fault{"env:Receiver",
                    {"ter:Action", "ter:MaxPullPoints"},
                    "all " + std::to_string(EventBroker::kMaxSubscriptions) +
                        " pull points are taken; unsubscribe one or wait for its termination time"};
    // The id is the last part of the address, and the host comes from the call.
    return std::string("<tev:CreatePullPointSubscriptionResponse") + kEventNamespaces + "><tev:SubscriptionReference>" +
           element("wsa5:Address", "http://" + call.host + kPullPointPath + id) + "</tev:SubscriptionReference>" +
           element("wsnt:CurrentTime", utcText(now)) + element("wsnt:TerminationTime", utcText(until)) +
           "</tev:CreatePullPointSubscriptionResponse>";
}

std::string Services::pullMessages(const Call& call) {
    time_t until = 0;
    // An unknown id fails at once here instead of through a deferred answer. The time itself isn't
    // used.
    if (!m_events.termination(call.subscription, until)) throw noSubscription(call.subscription);
    long long waitMs = 0;
    std::string timeout = textOf(firstChild(call.operation(), kNsEvents, "Timeout"));
    // An empty Timeout is no duration either, so it is refused. A long one is accepted and cut to
    // kMaxPullS by pull().
    if (!parseDuration(timeout, waitMs))
        throw invalidArg("ter:InvalidArgs", "Timeout '" + timeout + "' is no duration");
    // atol gives 0 for text that is no number, which becomes 1; 500 becomes 100.
    long limit = atol(textOf(firstChild(call.operation(), kNsEvents, "MessageLimit")).c_str());
    if (limit < 1) limit = 1;
    if (limit > static_cast<long>(EventBroker::kMaxMessageLimit)) limit = EventBroker::kMaxMessageLimit;
    call.deferred = std::make_shared<PullAnswer>(m_events.pull(call.subscription, static_cast<size_t>(limit),
                                                               static_cast<long>(waitMs)),
                                                 m_events, call.subscription, m_utcNow);
    // The empty string is no answer: the body comes later from call.deferred, when its ready()
    // returns true.
    return "";
}

std::string Services::renew(const Call& call) {
    time_t now = m_utcNow();
    // The new time counts from now, not from the old end, so a Renew can also shorten a
    // subscription. Without a TerminationTime it gets the default life.
    time_t until = readTermination(firstChild(call.operation(), kNsNotification, "TerminationTime"), now);
    if (!m_events.renew(call.subscription, until)) throw noSubscription(call.subscription);
    return std::string("<wsnt:RenewResponse") + kEventNamespaces + ">" +
           element("wsnt:TerminationTime", utcText(until)) + element("wsnt:CurrentTime", utcText(now)) +
           "</wsnt:RenewResponse>";
}

std::string Services::unsubscribe(const Call& call) {
    // A PullMessages still waiting on this id is woken by it and answers with the fault of
    // noSubscription().
    if (!m_events.unsubscribe(call.subscription)) throw noSubscription(call.subscription);
    return std::string("<wsnt:UnsubscribeResponse") + kEventNamespaces + "/>";
}

std::string Services::setSynchronizationPoint(const Call& call) {
    // The state is read afresh and goes ahead of the queued messages; a waiting PullMessages is
    // woken to deliver it.
    if (!m_events.synchronize(call.subscription, properties("Initialized"))) throw noSubscription(call.subscription);
    return std::string("<tev:SetSynchronizationPointResponse") + kEventNamespaces + "/>";
}

}  // namespace onvif
