#include "Api.h"

#include <algorithm>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "Clock.h"
#include "Device.h"
#include "Events.h"
#include "Guard.h"
#include "HttpServer.h"
#include "Monitor.h"
#include "OnvifEndpoint.h"
#include "Routes.h"

using nlohmann::json;

namespace sensord {

namespace {

const size_t kMaxBody = 64 * 1024;
const int kMaxListeners = 8;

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
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw Refusal{400, "malformed JSON"};
    if (!body.is_object()) throw Refusal{400, "the body must be a JSON object"};
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool known = false;
        for (const char* f : fields) known = known || it.key() == f;
        if (!known) throw Refusal{400, "unknown field '" + it.key() + "'"};
    }
    return body;
}

// The event stream of one listener: every event after the last one sent.
class EventStream : public http::Stream {
public:
    EventStream(EventHub& hub, unsigned long listener, unsigned long long lastId)
        : m_hub(hub), m_listener(listener), m_lastId(lastId) {}
    ~EventStream() override { m_hub.removeListener(m_listener); }

    void attach(std::function<void()> wake) override { m_hub.setWake(m_listener, std::move(wake)); }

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
    m_onvif.reset(new OnvifEndpoint(m_device, m_monitor, m_options));
    if (!m_onvif->open(error)) return false;
    routes();
    return true;
}

bool Api::serve(std::string& error) {
    if (!m_server->start(error)) return false;
    std::unique_lock<std::mutex> lock(m_stopMutex);
    m_stopCond.wait(lock, [this] { return m_bStopped; });
    lock.unlock();
    m_server->stop();
    m_onvif->stop();
    return true;
}

void Api::stop() {
    m_hub.close();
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
        if (status != 0) sendError(res, status, why);
    });
    s.setErrorBody([](Res& res, const std::string& reason) {
        if (!reason.empty())
            sendError(res, res.status, reason);
        else if (res.status == 413)
            sendError(res, 413, "the body is larger than 64 KiB");
        else if (res.status == 411)
            sendError(res, 411, "a POST needs a Content-Length (send {} when there is nothing to say)");
        else if (res.status == 404)
            sendError(res, 404, "no such page");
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
    std::shared_lock<ChangeLock> changing(m_device.changeLock(), std::defer_lock);
    std::unique_lock<ChangeLock> storing(m_device.changeLock(), std::defer_lock);
    if (storesState(route))
        storing.lock();
    else if (route.changesState)
        changing.lock();
    struct Bracket {
        Device* device;
        explicit Bracket(Device* d) : device(d) {
            if (device != nullptr) device->changeBegins();
        }
        ~Bracket() {
            if (device != nullptr) device->changeEnds();
        }
    } bracket(route.changesState ? &m_device : nullptr);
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
