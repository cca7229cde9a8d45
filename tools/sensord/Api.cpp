#include "Api.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Clock.h"
#include "Credentials.h"
#include "Device.h"
#include "Events.h"
#include "Guard.h"
#include "HttpServer.h"
#include "Log.h"
#include "MjpegStream.h"
#include "Monitor.h"
#include "OnvifEndpoint.h"
#include "Routes.h"
#include "Video.h"

using nlohmann::json;

namespace sensord {

namespace {

const size_t kMaxBody = 64 * 1024;
// The page's streams, beside the one of the ONVIF Event service.
const int kMaxListeners = 9;

typedef http::Request Req;
typedef http::Answer Res;

void sendJson(Res& res, int status, const json& body) {
    res.status = status;
    res.setContent(body.dump() + "\n", "application/json");
}

void sendError(Res& res, int status, const std::string& reason) { sendJson(res, status, json{{"error", reason}}); }

// The body as a JSON object with only the fields named; an empty body is
// an empty object.
json readBody(const Req& req, const std::vector<const char*>& fields) {
    if (req.body.empty()) return json::object();
    // With exceptions off, bad JSON comes back as a discarded value, which gets its own message
    // below.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw Refusal{400, "malformed JSON"};
    if (!body.is_object()) throw Refusal{400, "the body must be a JSON object"};
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool known = false;
        for (const char* f : fields) known = known || it.key() == f;
        // A misspelt field is refused rather than silently ignored.
        if (!known) throw Refusal{400, "unknown field '" + it.key() + "'"};
    }
    return body;
}

// The event stream of one listener: every event after the last one sent.
class EventStream : public http::Stream {
public:
    EventStream(EventHub& hub, unsigned long listener, unsigned long long lastId)
        : m_hub(hub), m_listener(listener), m_lastId(lastId) {}
    // The stream owns the listener's place in the hub; giving it back here is what lets the next
    // client in under kMaxListeners.
    ~EventStream() override { m_hub.removeListener(m_listener); }

    void attach(std::function<void()> wake) override { m_hub.setWake(m_listener, std::move(wake)); }

    // Appends to text and moves m_lastId along with each event, so the next call starts after the
    // last one formatted. The hub's word on whether the stream goes on is passed back, and events
    // gathered in the same call are still in text when it is false.
    bool next(std::string& text) override {
        std::vector<Event> events;
        bool open = m_hub.newer(m_lastId, events);
        for (const Event& e : events) {
            text += EventHub::format(e);
            m_lastId = e.id;
        }
        return open;
    }

private:
    EventHub& m_hub;
    unsigned long m_listener;
    unsigned long long m_lastId;
};

// The pictures: the photograph given, else the one the build unpacked.
// The RTSP stream at the video module's first stream's frame rate, with
// the ONVIF users' logins (read as the ONVIF services read them).
VideoSettings videoSettings(const Options& o) {
    VideoSettings v;
    v.scenePath = o.scene.empty() ? SENSORD_SCENE_PHOTO : o.scene;
    v.live.fps = o.frameRates.empty() ? 25 : o.frameRates[0];
    v.stream.fps = v.live.fps;
    v.stream.host = o.rtspHost;
    v.stream.port = !o.hasRtsp && o.listenPort == 0 ? 0 : o.rtspPort;
    onvif::Credentials users;
    std::string error;
    if (!o.onvifUsers.empty() ? users.loadFile(o.onvifUsers, error) : users.loadEnvironment())
        for (const onvif::Credential& c : users.list()) v.stream.logins.emplace_back(c.user, c.password);
    v.rtsp = !v.stream.logins.empty();
    return v;
}

}  // namespace

Api::Api(const Options& options, Device& device, Clock& clock, EventHub& hub, Monitor& monitor)
    : m_options(options), m_device(device), m_clock(clock), m_hub(hub), m_monitor(monitor) {
    http::Limits limits;
    limits.maxBody = kMaxBody;
    m_server.reset(new http::Server(limits));
}

Api::~Api() = default;

bool Api::bind(std::string& error) {
    std::string why;
    if (!m_server->bind(m_options.listenHost, m_options.listenPort, why)) {
        error = "cannot listen on " + m_options.listenHost + ":" + std::to_string(m_options.listenPort) + ": " + why;
        return false;
    }
    m_nPort = m_server->port();
    m_guard.reset(new Guard(m_options.listenHost, m_nPort, m_options.token));
    m_services.reset(new Services{m_device, m_device.operations(), m_clock, m_hub, *m_guard});
    m_video.reset(new Video(videoSettings(m_options)));
    if (!m_video->sceneNote().empty()) logLine("scene: " + m_video->sceneNote());
    m_onvif.reset(new OnvifEndpoint(m_device, m_monitor, m_hub, m_options));
    if (!m_onvif->open(error)) return false;
    m_onvif->setStreamSource([this](const std::string& host, onvif::StreamInfo& out) { return streamInfo(host, out); });
    routes();
    return true;
}

// What the ONVIF Media service hands out: the RTSP stream at the address
// the client reached the services by (unless it listens on one address
// only), the snapshot on this server.
bool Api::streamInfo(const std::string& host, onvif::StreamInfo& out) const {
    const RtspServer* stream = m_video->stream();
    if (stream == nullptr || host.empty()) return false;
    const RtspSettings& s = stream->settings();
    std::string name = host[0] == '[' ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
    bool anyAddress = s.host == "0.0.0.0" || s.host == "::";
    std::string rtspHost = anyAddress ? name : s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
    out.rtspUri = stream->uri(rtspHost);
    out.snapshotUri = "http://" + host + "/api/snapshot.jpg";
    out.width = s.width;
    out.height = s.height;
    out.fps = s.fps;
    out.bitrateKbps = s.bitrateKbps;
    out.govLength = s.gopFrames;
    out.sessionTimeoutSeconds = static_cast<int>(s.sessionTimeoutSeconds);
    return true;
}

// The RTSP stream where ONVIF users are set up; without it the rest
// serves on.
void Api::startStream() {
    std::string why;
    if (!m_video->settings().rtsp)
        logLine("RTSP: no ONVIF users set up; no stream");
    else if (!m_video->startStream(why))
        logLine("RTSP: " + why);
    else
        logLine("serving " + m_video->stream()->uri(m_video->settings().stream.host));
}

bool Api::serve(std::string& error) {
    if (!m_server->start(error)) return false;
    // GStreamer's start (its plugin registry) takes a while: the API
    // already serves.
    startStream();
    std::unique_lock<std::mutex> lock(m_stopMutex);
    m_stopCond.wait(lock, [this] { return m_bStopped; });
    lock.unlock();
    m_server->stop();
    m_onvif->stop();
    m_video->stop();
    return true;
}

void Api::stop() {
    m_hub.close();
    if (m_video) m_video->live().close();  // its streams end before the server stops
    if (m_onvif) m_onvif->endWaits();      // and so do the pull points' waits
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_bStopped = true;
    m_stopCond.notify_all();
}

void Api::routes() {
    http::Server& s = *m_server;
    s.setDefaultHeaders({{"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Referrer-Policy", "no-referrer"},
                         {"Cache-Control", "no-store"},
                         {"Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
                          "form-action 'none'"}});
    s.setGate([this](const Req& req, Res& res) {
        std::string why;
        int status = m_guard->check(req, why);
        if (status == 0) return;
        // ONVIF clients read SOAP faults only.
        if (OnvifEndpoint::serves(req.path))
            OnvifEndpoint::refuse(req, res, status, why);
        else
            sendError(res, status, why);
    });
    s.setErrorBody([](const Req& req, Res& res, const std::string& reason) {
        bool onvif = OnvifEndpoint::serves(req.path);
        std::string why = reason;
        if (why.empty() && res.status == 413) why = "the body is larger than 64 KiB";
        if (why.empty() && res.status == 411)
            why = onvif ? "a POST needs a Content-Length"
                        : "a POST needs a Content-Length (send {} when there is nothing to say)";
        if (why.empty() && res.status == 404) why = onvif ? "no such ONVIF service" : "no such page";
        if (onvif)
            OnvifEndpoint::refuse(req, res, res.status, why.empty() ? "refused" : why);
        else if (!why.empty())
            sendError(res, res.status, why);
    });

    for (const Route& route : apiRoutes()) {
        auto serve = [this, &route](const Req& req, Res& res) { answer(route, req, res); };
        if (std::string(route.method) == "GET")
            s.Get(route.pattern, serve);
        else
            s.Post(route.pattern, serve);
    }

    s.Get("/api/events", [this](const Req& req, Res& res) {
        unsigned long listener = m_hub.addListener(kMaxListeners);
        if (listener == 0) {
            sendError(res, 503, "too many event listeners");
            return;
        }
        // From now on, unless the client names the last event it has (the
        // eventId of a status, or a reconnecting stream's Last-Event-ID).
        unsigned long long last = m_hub.lastId();
        std::string since = req.hasHeader("Last-Event-ID") ? req.header("Last-Event-ID") : req.queryValue("since");
        if (!since.empty() && since.size() < 20 && since.find_first_not_of("0123456789") == std::string::npos)
            last = std::min(last, static_cast<unsigned long long>(std::stoull(since)));
        res.status = 200;
        res.type = "text/event-stream";
        res.headers.push_back({"X-Accel-Buffering", "no"});
        res.stream = std::make_shared<EventStream>(m_hub, listener, last);
    });

    s.Get("/api/snapshot.jpg", [this](const Req&, Res& res) {
        std::string jpeg;
        if (!m_video->snapshot(jpeg)) {
            sendError(res, 500, "the snapshot could not be encoded");
            return;
        }
        res.status = 200;
        res.setContent(jpeg, "image/jpeg");
    });
    s.Get("/api/live.mjpg", [this](const Req&, Res& res) {
        unsigned long viewer = m_video->live().join(nullptr);
        if (viewer == 0) {
            sendError(res, 503, "too many live viewers");
            return;
        }
        res.status = 200;
        res.type = MjpegStream::contentType();
        res.headers.push_back({"X-Accel-Buffering", "no"});
        res.stream = std::make_shared<MjpegStream>(m_video->live(), viewer);
    });

    for (const char* path : OnvifEndpoint::kPaths)
        s.Post(path, [this](const Req& req, Res& res) { m_onvif->serve(req, res); });

    std::string web = m_options.webRoot.empty() ? SENSORD_WEB_ROOT : m_options.webRoot;
    s.serveFiles(web);
}

// A route's request read and checked, its handler run, a refusal answered
// with its status and reason, and the monitor told of what may have
// changed.
void Api::answer(const Route& route, const Req& req, Res& res) {
    // Changes run side by side, a store alone, so that what a flush checks
    // after the store is what it stored; while a change runs, the catalog
    // is read afresh.
    std::unique_ptr<ChangeScope> scope;
    if (route.changesState) scope.reset(new ChangeScope(m_device, storesState(route)));
    try {
        ApiRequest request;
        for (size_t i = 1; i < req.matches.size(); ++i) request.matches.push_back(req.matches[i]);
        request.body = std::string(route.method) == "POST" ? readBody(req, route.fields) : json::object();
        ApiAnswer answer;
        struct Poke {
            Monitor* monitor;
            ~Poke() {
                if (monitor != nullptr) monitor->poke();
            }
        } poke{route.changesState ? &m_monitor : nullptr};
        route.handler(*m_services, request, answer);
        if (!answer.textType.empty())
            res.setContent(answer.text, answer.textType);
        else
            sendJson(res, 200, answer.body);
    } catch (const Refusal& r) {
        json body{{"error", r.reason}};
        if (!r.refusal.is_null()) body["refusal"] = r.refusal;
        sendJson(res, r.status, body);
    } catch (const json::exception& e) {
        sendError(res, 400, std::string("bad JSON value: ") + e.what());
    }
}

}  // namespace sensord
