/*
 * Carries requests from sensord's HTTP server to the ONVIF services and their answers back, and
 * turns the hub's change events into ONVIF event messages. open() has to succeed before serve()
 * runs, because it creates the services serve() uses; it also reads the starting scheme and mode
 * and registers a listener whose wake calls forwardEvents(). That method translates whatever is
 * newer than the last event id it handled. At the end endWaits() comes while the server still
 * runs, and stop() once it has stopped.
 */
#include "OnvifEndpoint.h"

#include <strings.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "Events.h"
#include "HttpServer.h"
#include "Log.h"
#include "Options.h"
#include "onvif/EventTopics.h"
#include "onvif/SensordCamera.h"
#include "onvif/Services.h"

namespace sensord {

// The last entry is a pattern rather than a fixed path: it takes 1 to 32 lower-case hex digits,
// e.g. /onvif/event_service/pull/1f.
const char* const OnvifEndpoint::kPaths[5] = {onvif::kDevicePath, onvif::kMediaPath, onvif::kImagingPath,
                                              onvif::kEventPath, "/onvif/event_service/pull/[0-9a-f]{1,32}"};

bool OnvifEndpoint::serves(const std::string& path) { return path.compare(0, 7, "/onvif/") == 0; }

void OnvifEndpoint::refuse(const http::Request& req, http::Answer& res, int status, const std::string& reason) {
    onvif::HttpAnswer out =
        onvif::Services::refusal(status, reason, onvif::Services::soap11Type(req.header("Content-Type")));
    res.status = out.status;
    // Headers put on the answer before the refusal are dropped, so only the fault's own go out.
    res.headers.clear();
    for (const auto& h : out.headers) res.headers.push_back({h.first, h.second});
    res.setContent(out.body, out.contentType);
}

namespace {

// The hub counts its listeners; this one is not a page's.
const int kEventListenerLimit = 64;

// A PullMessages answer as the server's stream: nothing until it is
// ready, then the whole envelope, then the end.
class DeferredStream : public http::Stream {
public:
    explicit DeferredStream(std::shared_ptr<onvif::DeferredBody> body) : m_body(std::move(body)) {}
    void attach(std::function<void()> wake) override { m_body->attach(std::move(wake)); }
    bool next(std::string& text) override {
        std::string body;
        // True with text untouched means not ready yet, ask again after a wake; false means the
        // text now holds the whole envelope and the stream ends.
        if (!m_body->ready(body)) return true;
        text += body;
        return false;
    }

private:
    std::shared_ptr<onvif::DeferredBody> m_body;
};

// A missing field, or one that is not an integer such as "2" in quotes, gives otherwise instead of
// an exception.
int intField(const nlohmann::json& j, const char* name, int otherwise) {
    auto it = j.find(name);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : otherwise;
}

}  // namespace

OnvifEndpoint::OnvifEndpoint(Device& device, Monitor& monitor, EventHub& hub, const Options& options)
    : m_options(options), m_camera(onvif::makeSensordCamera(device, monitor, options)), m_hub(hub) {}

OnvifEndpoint::~OnvifEndpoint() {
    if (m_nListener != 0) m_hub.removeListener(m_nListener);
}

void OnvifEndpoint::forwardEvents() {
    // Wakes may overlap; the lock keeps ids rising and each event translated once.
    std::lock_guard<std::mutex> lock(m_forwardMutex);
    std::vector<Event> events;
    m_hub.newer(m_nLastEvent, events);
    time_t now = time(nullptr);
    for (const Event& e : events) {
        // The id moves on before the data is looked at, so an event that does not parse is skipped
        // for good and not met again at the next wake.
        m_nLastEvent = e.id;
        nlohmann::json data = nlohmann::json::parse(e.data, nullptr, false);
        if (!data.is_object()) continue;
        if (e.name == "scheme" || e.name == "mode") {
            // An event may carry only one of the two fields; the other keeps its last value. With
            // scheme 2 known, {"mode": 1} is sent on as scheme 2, mode 1.
            m_nScheme = intField(data, "scheme", m_nScheme);
            m_nMode = intField(data, "mode", m_nMode);
            onvif::CameraState s;
            s.scheme = m_nScheme;
            s.schemeSum = m_nSchemeSum;
            s.mode = m_nMode;
            m_services->publish(onvif::schemeMessage(s, "Changed", now));
        } else if (e.name == "daynight" && intField(data, "state", -1) >= 0) {
            m_services->publish(onvif::dayNightMessage(intField(data, "state", -1), "Changed", now));
        } else if (e.name == "values") {
            std::vector<unsigned> keys;
            auto values = data.find("values");
            if (values != data.end() && values->is_object())
                for (auto it = values->begin(); it != values->end(); ++it)
                    keys.push_back(static_cast<unsigned>(strtoul(it.key().c_str(), nullptr, 10)));
            m_services->publish(onvif::settingsChangedMessage(intField(data, "scheme", -1), keys, now));
        } else if (e.name == "stored" || e.name == "reset") {
            m_services->publish(
                onvif::storedMessage(e.name == "stored" ? "Flush" : "Reset", intField(data, "scheme", -1), now));
        }
    }
}

bool OnvifEndpoint::open(std::string& error) {
    onvif::Credentials users;
    if (!m_options.onvifUsers.empty()) {
        // A users file that cannot be read ends open() before the services exist; the environment
        // is no substitute for a file that was named.
        if (!users.loadFile(m_options.onvifUsers, error)) return false;
    } else {
        users.loadEnvironment();
    }
    if (users.empty()) logLine("ONVIF: no users set up; only the device's clock and services are answered");
    // The host's own UTC clock, whatever the scheme clock does: clients
    // measure their offset from it once.
    m_services.reset(new onvif::Services(*m_camera, users, [] { return time(nullptr); }));
    // The Event service hears what the page hears, from the same stream.
    onvif::CameraState state;
    if (m_camera->state(state)) {
        m_nScheme = state.scheme;
        m_nMode = state.mode;
        m_nSchemeSum = state.schemeSum;
    }
    // The id is taken before the listener is added, so an event published between the two still
    // counts as newer and goes out with the next wake.
    m_nLastEvent = m_hub.lastId();
    m_nListener = m_hub.addListener(kEventListenerLimit);
    if (m_nListener != 0) m_hub.setWake(m_nListener, [this] { forwardEvents(); });
    return true;
}

void OnvifEndpoint::endWaits() {
    if (m_services) m_services->endWaits();
}

void OnvifEndpoint::stop() {
    if (m_nListener != 0) m_hub.removeListener(m_nListener);
    // Zero marks the listener as gone, so the destructor does not remove it a second time.
    m_nListener = 0;
    if (m_services) m_services->shutdown();
}

void OnvifEndpoint::serve(const http::Request& req, http::Answer& res) {
    onvif::HttpRequest in;
    in.method = req.method;
    in.target = req.target;
    for (const auto& h : req.headers) {
        // A Host without the port (some clients send one) gets it back, for
        // the service addresses the answers give.
        bool portless = strcasecmp(h.first.c_str(), "Host") == 0 && h.second.find(':') == std::string::npos;
        // On port 8080 "Host: cam" is passed on as "cam:8080"; a value that already has a colon
        // stays as it is.
        in.headers.push_back({h.first, portless ? h.second + ":" + std::to_string(req.localPort) : h.second});
    }
    in.body = req.body;
    onvif::HttpAnswer out = m_services->handle(in);
    res.status = out.status;
    // The body does not exist yet, so the server gets a stream to wait on, and the copying of
    // headers and body below is left out.
    if (out.deferred) {
        res.type = onvif::kSoapContentType;
        res.stream = std::make_shared<DeferredStream>(out.deferred);
        return;
    }
    for (const auto& h : out.headers) res.headers.push_back({h.first, h.second});
    res.setContent(out.body, out.contentType);
}

}  // namespace sensord
