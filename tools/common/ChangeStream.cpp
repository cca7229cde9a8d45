#include "ChangeStream.h"

#include <stdlib.h>

#include "ApiJson.h"
#include "HttpOperations.h"

namespace sensorops {

namespace {

const size_t kMaxEvent = 1024 * 1024;

}  // namespace

void EventReader::line(const std::string& text, std::vector<ChangeEvent>& out) {
    if (text.empty()) {
        if (m_bHasData) out.push_back(m_event);
        m_event = ChangeEvent();
        m_bHasData = false;
        m_nEventSize = 0;
        return;
    }
    if (text[0] == ':') return;  // a comment keeps the connection alive
    size_t colon = text.find(':');
    std::string field = text.substr(0, colon);
    std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (field == "event") {
        m_event.name = value;
    } else if (field == "data") {
        m_event.data += (m_bHasData ? "\n" : "") + value;
        m_bHasData = true;
    } else if (field == "id" && !value.empty() && value.size() < 20 &&
               value.find_first_not_of("0123456789") == std::string::npos) {
        m_event.id = strtoull(value.c_str(), nullptr, 10);
    }
}

bool EventReader::feed(const std::string& text, std::vector<ChangeEvent>& out) {
    if (m_bBroken) return false;
    size_t start = 0;
    while (true) {
        size_t eol = text.find('\n', start);
        if (eol == std::string::npos) break;
        m_pending.append(text, start, eol - start);
        if (!m_pending.empty() && m_pending.back() == '\r') m_pending.pop_back();
        m_nEventSize += m_pending.size() + 1;
        if (m_nEventSize > kMaxEvent) return !(m_bBroken = true);
        line(m_pending, out);
        m_pending.clear();
        start = eol + 1;
    }
    m_pending.append(text, start, std::string::npos);
    if (m_nEventSize + m_pending.size() > kMaxEvent) return !(m_bBroken = true);
    return true;
}

namespace {

class EventSink : public StreamSink {
public:
    EventSink(const std::function<void()>& started, const std::function<bool(const ChangeEvent&)>& take)
        : m_started(started), m_take(take) {}

    void started(const HttpAnswer&) override {
        if (m_started) m_started();
    }
    bool take(const std::string& bytes) override {
        std::vector<ChangeEvent> events;
        if (!m_reader.feed(bytes, events)) m_bUnreadable = true;
        for (const ChangeEvent& e : events)
            if (!m_take(e)) return false;
        return !m_bUnreadable;
    }
    bool unreadable() const { return m_bUnreadable; }

private:
    std::function<void()> m_started;
    std::function<bool(const ChangeEvent&)> m_take;
    EventReader m_reader;
    bool m_bUnreadable = false;
};

}  // namespace

StreamEnd followChanges(HttpOperations& ops, const StreamWait& wait, const std::function<void()>& started,
                        const std::function<bool(const ChangeEvent&)>& take, Outcome& why) {
    why = Outcome();
    HttpHeaders headers;
    Outcome reached = ops.authorise(headers);
    if (!reached.ok()) {
        why = reached;
        return wait.untilMs >= 0 && steadyMs() >= wait.untilMs ? StreamEnd::Deadline : StreamEnd::Refused;
    }
    EventSink sink(started, take);
    HttpAnswer head;
    StreamEnd end = ops.client().stream("/api/events", headers, wait, sink, head);
    if (end == StreamEnd::Stopped && sink.unreadable()) {
        why = Outcome::refusal(Fault::Failed, "the change stream is unreadable (an event larger than 1 MiB)");
        return StreamEnd::Broke;
    }
    if (end == StreamEnd::Refused && head.reached) {
        nlohmann::json body = nlohmann::json::parse(head.body, nullptr, false);
        std::string error = body.is_object() ? textField(body, "error") : std::string();
        if (error.empty()) error = "no reason given";
        why = Outcome::refusal(faultOfStatus(head.status), "HTTP " + std::to_string(head.status) + ": " + error);
    } else if (end == StreamEnd::Refused || end == StreamEnd::Broke || end == StreamEnd::Stalled) {
        why = Outcome::refusal(Fault::Unreachable, head.error);
    }
    return end;
}

}  // namespace sensorops
