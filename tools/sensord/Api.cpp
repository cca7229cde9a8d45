#include "Api.h"

#include <string.h>

#include <algorithm>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Clock.h"
#include "Device.h"
#include "Events.h"
#include "Guard.h"
#include "Monitor.h"
#include "OnvifEndpoint.h"
#include "Routes.h"

using nlohmann::json;

namespace sensord {

namespace {

const size_t kMaxBody = 64 * 1024;
const int kWorkers = 16;
const int kMaxListeners = 8;
const int kKeepAliveMs = 15000;

typedef httplib::Request Req;
typedef httplib::Response Res;

void sendJson(Res& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump() + "\n", "application/json");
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

}  // namespace

Api::Api(const Options& options, Device& device, Clock& clock, EventHub& hub, Monitor& monitor)
    : m_options(options),
      m_device(device),
      m_clock(clock),
      m_hub(hub),
      m_monitor(monitor),
      m_server(new httplib::Server) {}

Api::~Api() = default;

bool Api::bind(std::string& error) {
    // Not the library's default SO_REUSEPORT: a second daemon on this port
    // would be handed half the connections instead of being refused.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    m_nPort = m_options.listenPort == 0
                  ? m_server->bind_to_any_port(m_options.listenHost)
                  : (m_server->bind_to_port(m_options.listenHost, m_options.listenPort) ? m_options.listenPort : -1);
    if (m_nPort <= 0) {
        error = "cannot listen on " + m_options.listenHost + ":" + std::to_string(m_options.listenPort) + ": " +
                (errno != 0 ? strerror(errno) : "address unusable");
        return false;
    }
    m_guard.reset(new Guard(m_options.listenHost, m_nPort, m_options.token));
    m_services.reset(new Services{m_device, m_device.operations(), m_clock, m_hub, *m_guard});
    m_onvif.reset(new OnvifEndpoint(m_device, m_monitor, m_options));
    if (!m_onvif->open(error)) return false;
    routes();
    return true;
}

void Api::serve() {
    m_server->listen_after_bind();
    m_onvif->stop();
}

void Api::stop() {
    m_hub.close();
    m_server->stop();
}

void Api::routes() {
    httplib::Server& s = *m_server;
    s.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    s.set_payload_max_length(kMaxBody);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           {"Referrer-Policy", "no-referrer"},
                           {"Cache-Control", "no-store"},
                           {"Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
                            "form-action 'none'"}});
    s.set_pre_routing_handler([this](const Req& req, Res& res) {
        std::string why;
        int status = m_guard->check(req, why);
        if (status == 0) return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, status, why);
        return httplib::Server::HandlerResponse::Handled;
    });
    s.set_exception_handler([](const Req&, Res& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        sendError(res, 500, "internal error: " + what);
    });
    s.set_error_handler([](const Req&, Res& res) {
        if (!res.body.empty()) return;
        if (res.status == 413)
            sendError(res, 413, "the body is larger than 64 KiB");
        else if (res.status == 404)
            sendError(res, 404, "no such page");
        else if (res.status == 400)
            sendError(res, 400, "malformed request (a POST needs a body: send {} when there is nothing to say)");
    });

    for (const Route& route : apiRoutes()) {
        auto serve = [this, &route](const Req& req, Res& res) { answer(route, req, res); };
        if (std::string(route.method) == "GET")
            s.Get(route.pattern, serve);
        else
            s.Post(route.pattern, serve);
    }

    s.Get("/api/events", [this](const Req& req, Res& res) {
        if (!m_hub.addListener(kMaxListeners)) {
            sendError(res, 503, "too many event listeners");
            return;
        }
        // From now on, unless the client names the last event it has (the
        // eventId of a status, or a reconnecting stream's Last-Event-ID).
        unsigned long long last = m_hub.lastId();
        std::string since =
            req.has_header("Last-Event-ID") ? req.get_header_value("Last-Event-ID") : req.get_param_value("since");
        if (!since.empty() && since.size() < 20 && since.find_first_not_of("0123456789") == std::string::npos)
            last = std::min(last, static_cast<unsigned long long>(std::stoull(since)));
        auto lastId = std::make_shared<unsigned long long>(last);
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, lastId](size_t, httplib::DataSink& sink) {
                std::vector<Event> events;
                bool open = m_hub.waitNewer(*lastId, kKeepAliveMs, events);
                std::string text = events.empty() ? std::string(": keep-alive\n\n") : std::string();
                for (const Event& e : events) {
                    text += EventHub::format(e);
                    *lastId = e.id;
                }
                if (!text.empty() && !sink.write(text.data(), text.size())) return false;
                if (!open) sink.done();
                return true;
            },
            [this](bool) { m_hub.removeListener(); });
    });

    for (const char* path : OnvifEndpoint::kPaths)
        s.Post(path, [this](const Req& req, Res& res) { m_onvif->serve(req, res); });

    std::string web = m_options.webRoot.empty() ? SENSORD_WEB_ROOT : m_options.webRoot;
    s.set_mount_point("/", web);
}

// A route's request read and checked, its handler run, a refusal answered
// with its status and reason, and the monitor told of what may have
// changed.
void Api::answer(const Route& route, const Req& req, Res& res) {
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
            res.set_content(answer.text, answer.textType.c_str());
        else
            sendJson(res, 200, answer.body);
    } catch (const Refusal& r) {
        sendError(res, r.status, r.reason);
    } catch (const json::exception& e) {
        sendError(res, 400, std::string("bad JSON value: ") + e.what());
    }
}

}  // namespace sensord
