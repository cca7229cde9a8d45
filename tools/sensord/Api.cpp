#include "Api.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "Clock.h"
#include "ControlCatalog.h"
#include "Device.h"
#include "Events.h"
#include "Guard.h"
#include "HttpServer.h"
#include "Monitor.h"
#include "Views.h"

using nlohmann::json;

namespace sensord {

namespace {

const size_t kMaxBody = 64 * 1024;
const int kMaxListeners = 8;

typedef http::Request Req;
typedef http::Answer Res;

// Raised by request readers: the status and the one-line reason.
struct Refusal {
    int status;
    std::string reason;
};

void sendJson(Res& res, int status, const json& body) {
    res.status = status;
    res.setContent(body.dump() + "\n", "application/json");
}

void sendError(Res& res, int status, const std::string& reason) { sendJson(res, status, json{{"error", reason}}); }

// The body as a JSON object with only the fields named; an empty body is
// an empty object.
json readBody(const Req& req, const std::set<std::string>& fields) {
    if (req.body.empty()) return json::object();
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw Refusal{400, "malformed JSON"};
    if (!body.is_object()) throw Refusal{400, "the body must be a JSON object"};
    for (auto it = body.begin(); it != body.end(); ++it)
        if (fields.count(it.key()) == 0) throw Refusal{400, "unknown field '" + it.key() + "'"};
    return body;
}

long long readInteger(const json& body, const std::string& field, bool required = true) {
    auto it = body.find(field);
    if (it == body.end()) {
        if (required) throw Refusal{400, "missing field '" + field + "'"};
        return 0;
    }
    if (!it->is_number_integer()) throw Refusal{400, "'" + field + "' must be an integer"};
    if (it->is_number_unsigned() && it->get<unsigned long long>() > 2147483647ULL)
        throw Refusal{422, "'" + field + "' is too large"};
    return it->get<long long>();
}

// A parameter key as the API writes it: decimal digits.
bool readKey(const std::string& text, u32& key) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    key = static_cast<u32>(std::stoul(text));
    return true;
}

const char* flushReason(int code) {
    switch (code) {
    case 505: return "the window starts after 24:00 (505)";
    case 506: return "the window ends after 24:00 (506)";
    case 507:
        return "the window does not start before it ends (507); a window cannot cross midnight: split 22:00-06:00 "
               "into 22:00-24:00 and 00:00-06:00 in two schemes";
    }
    return "flush refused";
}

struct LensStep {
    const char* name;
    bool (ISensorController::*step)();
    u32 key;  // for the one-shot commands without their own call
};

const LensStep kLensSteps[] = {
    {"zoom-in", &ISensorController::zoomIn, 0},
    {"zoom-out", &ISensorController::zoomOut, 0},
    {"focus-near", &ISensorController::focusNear, 0},
    {"focus-far", &ISensorController::focusFar, 0},
    {"iris-up", &ISensorController::irisUp, 0},
    {"iris-down", &ISensorController::irisDown, 0},
    {"focus-once", nullptr, 0x603},
    {"lens-reset", nullptr, KEY_LENS_RESET},
};

// A scheme file's identity ("" when missing), to tell whether a reset
// replaced it: the library's reset does not say when it could not.
std::string fileStamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

json lensView(ISensorController& ctl) {
    int zoom = 0, ratio = -1, focus = 0;
    ctl.getZoomValue(zoom, ratio);
    ctl.getFocusValue(focus);
    return json{{"zoom", {{"position", zoom}, {"ratio", ratio}}}, {"focus", focus}};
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
    routes();
    return true;
}

bool Api::serve(std::string& error) {
    if (!m_server->start(error)) return false;
    std::unique_lock<std::mutex> lock(m_stopMutex);
    m_stopCond.wait(lock, [this] { return m_bStopped; });
    lock.unlock();
    m_server->stop();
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

    // Wraps a handler: refusals become their status with the reason. A
    // request that changes state shares the device's change lock; a store
    // (stores) holds it alone, so that what it checks after the store is
    // what it stored.
    typedef std::function<void(const Req&, Res&)> Body;
    auto wrap = [this](Body body, bool stores) {
        return [this, body, stores](const Req& req, Res& res) {
            std::shared_lock<ChangeLock> changing(m_device.changeLock(), std::defer_lock);
            std::unique_lock<ChangeLock> storing(m_device.changeLock(), std::defer_lock);
            if (stores)
                storing.lock();
            else if (req.method != "GET" && req.method != "HEAD")
                changing.lock();
            try {
                body(req, res);
            } catch (const Refusal& r) {
                sendError(res, r.status, r.reason);
            } catch (const json::exception& e) {
                sendError(res, 400, std::string("bad JSON value: ") + e.what());
            }
        };
    };
    auto handle = [wrap](Body body) { return wrap(body, false); };
    auto stores = [wrap](Body body) { return wrap(body, true); };
    ISensorController& ctl = m_device.controller();

    s.Get("/api/session", handle([this](const Req&, Res& res) {
              json body{{"tokenRequired", m_guard->tokenGiven()}, {"tokenHeader", std::string(Guard::kTokenHeader)}};
              if (!m_guard->tokenGiven()) body["token"] = m_guard->token();
              sendJson(res, 200, body);
          }));
    s.Get("/api/status", handle([this](const Req&, Res& res) {
              // The stream from this id on carries every later change.
              unsigned long long eventId = m_hub.lastId();
              json body = statusView(m_device, m_clock);
              body["eventId"] = eventId;
              sendJson(res, 200, body);
          }));
    s.Get("/api/params", handle([this](const Req&, Res& res) { sendJson(res, 200, paramsView(m_device)); }));
    // One value as the controller's get reads it: the current scheme's,
    // or the image-algorithm library's for a key the table does not hold.
    s.Get(R"(/api/params/(\d+))", handle([this, &ctl](const Req& req, Res& res) {
              u32 key = 0;
              if (!readKey(req.matches[1], key)) throw Refusal{404, "no such parameter"};
              int value = 0;
              if (!ctl.getParameter(static_cast<int>(key), value))
                  throw Refusal{422, m_device.label(key) + " cannot be read"};
              int held = 0;
              bool inTable = m_device.rowValue(m_device.currentScheme(), key, held);
              sendJson(res, 200, json{{"key", key}, {"value", value}, {"inTable", inTable}});
          }));
    s.Get("/api/style", handle([&ctl](const Req&, Res& res) {
              res.setContent(ctl.getUIStyleFile(), "application/xml; charset=utf-8");
          }));
    s.Get("/api/lens", handle([&ctl](const Req&, Res& res) { sendJson(res, 200, lensView(ctl)); }));

    s.Post("/api/params", handle([this, &ctl](const Req& req, Res& res) {
               json body = readBody(req, {"values"});
               auto values = body.find("values");
               if (values == body.end() || !values->is_object() || values->empty())
                   throw Refusal{400, "'values' must be an object of one or more \"KEY\": VALUE"};
               // Everything is checked before anything is applied, against
               // the style as it is now.
               std::vector<sensorctl::Control> controls;
               std::string error;
               if (!m_device.styleControls(controls, error))
                   throw Refusal{500, "the UI style gives no controls: " + error};
               std::vector<std::pair<u32, int>> settings;
               for (auto it = values->begin(); it != values->end(); ++it) {
                   u32 key = 0;
                   const sensorctl::Control* c =
                       readKey(it.key(), key) ? sensorctl::findControl(controls, key) : nullptr;
                   if (c == nullptr) throw Refusal{422, "unknown parameter '" + it.key() + "'"};
                   if (!it->is_number_integer()) throw Refusal{400, "the value of " + it.key() + " must be an integer"};
                   std::string label = m_device.label(key);
                   bool fits32 = !(it->is_number_unsigned() && it->get<unsigned long long>() > 2147483647ULL) &&
                                 it->get<long long>() >= -2147483648LL && it->get<long long>() <= 2147483647LL;
                   if (!fits32) throw Refusal{422, label + ": the value does not fit 32 bits"};
                   int v = static_cast<int>(it->get<long long>());
                   if (!sensorctl::valueAllowed(*c, v))
                       throw Refusal{422, label + ": " + std::to_string(v) + " is not allowed (" +
                                              sensorctl::allowedText(*c) + ")"};
                   settings.push_back({key, v});
               }
               json held = json::object();
               for (const auto& st : settings) {
                   int rc = ctl.setParameter(static_cast<int>(st.first), st.second, true);
                   if (rc != SNS_SUCCESS) {
                       m_monitor.poke();
                       throw Refusal{422, std::to_string(st.first) + "=" + std::to_string(st.second) +
                                              " refused by the image-algorithm library (" + std::to_string(rc) +
                                              "); the values before it were applied"};
                   }
                   int now = st.second;
                   m_device.rowValue(m_device.currentScheme(), st.first, now);
                   held[std::to_string(st.first)] = now;
               }
               m_monitor.poke();
               sendJson(res, 200, json{{"scheme", m_device.currentScheme()}, {"values", held}});
           }));
    s.Post("/api/flush", stores([this, &ctl](const Req& req, Res& res) {
               readBody(req, {});
               int scheme = m_device.currentScheme();
               if (scheme < 0 || scheme >= m_device.schemeSum())
                   throw Refusal{409, "the factory table is current: it has no file, nothing stored"};
               int rc = ctl.flush();
               if (rc >= 505 && rc <= 507) throw Refusal{422, flushReason(rc)};
               m_monitor.poke();
               // A failed write: the library may return it or only report it.
               if (rc != SNS_SUCCESS || !m_device.unsavedKeys(scheme).empty())
                   throw Refusal{500, "the scheme file " + m_device.schemeFile(scheme) + " could not be written"};
               sendJson(res, 200, json{{"scheme", scheme}, {"file", m_device.schemeFile(scheme)}});
           }));
    s.Post("/api/scheme", handle([this, &ctl](const Req& req, Res& res) {
               long long scheme = readInteger(readBody(req, {"scheme"}), "scheme");
               if (scheme < 0 || scheme > m_device.schemeSum())
                   throw Refusal{422, "scheme " + std::to_string(scheme) + " is not 0 to " +
                                          std::to_string(m_device.schemeSum()) + " (the factory table is " +
                                          std::to_string(m_device.schemeSum()) + ")"};
               bool ok = ctl.setParamScheme(static_cast<int>(scheme));
               m_monitor.poke();
               if (!ok) throw Refusal{500, "the switch to scheme " + std::to_string(scheme) + " failed"};
               sendJson(res, 200, json{{"scheme", m_device.currentScheme()}});
           }));
    s.Post("/api/mode", handle([this, &ctl](const Req& req, Res& res) {
               long long mode = readInteger(readBody(req, {"mode"}), "mode");
               if (mode != 0 && mode != 1) throw Refusal{422, "mode must be 0 (manual) or 1 (automatic)"};
               ctl.setParamMode(static_cast<int>(mode));
               m_monitor.poke();
               sendJson(res, 200, json{{"mode", m_device.mode()}});
           }));
    s.Post("/api/reset", handle([this, &ctl](const Req& req, Res& res) {
               readBody(req, {});
               std::vector<std::string> before;
               for (int i = 0; i < m_device.schemeSum(); ++i) before.push_back(fileStamp(sensorctl::schemeFilePath(i)));
               bool ok = ctl.resetParameters();
               m_monitor.poke();
               for (int i = 0; i < m_device.schemeSum(); ++i) {
                   std::string after = fileStamp(sensorctl::schemeFilePath(i));
                   if (after.empty() || after == before[i]) ok = false;
               }
               if (!ok) throw Refusal{500, "the reset failed: the scheme files could not be replaced"};
               sendJson(res, 200, json{{"scheme", m_device.currentScheme()}});
           }));
    s.Post("/api/restore-last", handle([this, &ctl](const Req& req, Res& res) {
               readBody(req, {});
               int scheme = m_device.currentScheme();
               if (scheme < 0 || scheme >= m_device.schemeSum())
                   throw Refusal{409, "the factory table is current: nothing stored to restore"};
               bool ok = ctl.resetToLastParameters();
               m_monitor.poke();
               if (!ok)
                   throw Refusal{422, "scheme " + std::to_string(scheme) +
                                          ": the stored values could not be applied (file missing or short, or a "
                                          "value refused)"};
               sendJson(res, 200, json{{"scheme", scheme}});
           }));
    s.Post("/api/restore", handle([this, &ctl](const Req& req, Res& res) {
               long long key = readInteger(readBody(req, {"key"}), "key");
               if (key < 0 || m_device.control(static_cast<u32>(key)) == nullptr)
                   throw Refusal{422, "unknown parameter '" + std::to_string(key) + "'"};
               int rc = ctl.restore(static_cast<int>(key));
               m_monitor.poke();
               if (rc == -1) throw Refusal{422, m_device.label(static_cast<u32>(key)) + " is not in the scheme table"};
               if (rc != SNS_SUCCESS)
                   throw Refusal{422, m_device.label(static_cast<u32>(key)) +
                                          " refused by the image-algorithm library (" + std::to_string(rc) + ")"};
               int value = 0;
               m_device.rowValue(m_device.currentScheme(), static_cast<u32>(key), value);
               sendJson(res, 200, json{{"values", {{std::to_string(key), value}}}});
           }));
    s.Post("/api/lens", handle([this, &ctl](const Req& req, Res& res) {
               json body = readBody(req, {"step", "zoom", "focus"});
               if (body.size() != 1) throw Refusal{400, "one of 'step', 'zoom' or 'focus'"};
               // A position to go to.
               for (const char* axis : {"zoom", "focus"}) {
                   if (!body.contains(axis)) continue;
                   long long position = readInteger(body, axis);
                   if (position < 0) throw Refusal{422, std::string(axis) + " position must be 0 or more"};
                   bool ok = std::string(axis) == "zoom" ? ctl.setZoomValue(static_cast<int>(position))
                                                         : ctl.setFocusValue(static_cast<int>(position));
                   m_monitor.poke();
                   if (!ok)
                       throw Refusal{422, std::string(axis) + " position " + std::to_string(position) +
                                              " refused by the image-algorithm library"};
                   sendJson(res, 200, lensView(ctl));
                   return;
               }
               auto step = body.find("step");
               if (!step->is_string()) throw Refusal{400, "'step' must be a text"};
               for (const LensStep& ls : kLensSteps) {
                   if (*step != ls.name) continue;
                   bool ok = ls.step != nullptr ? (ctl.*ls.step)()
                                                : ctl.setParameter(static_cast<int>(ls.key), 1, false) == SNS_SUCCESS;
                   m_monitor.poke();
                   if (!ok) throw Refusal{422, std::string(ls.name) + " refused by the image-algorithm library"};
                   sendJson(res, 200, lensView(ctl));
                   return;
               }
               std::string names;
               for (const LensStep& ls : kLensSteps) names += (names.empty() ? "" : ", ") + std::string(ls.name);
               throw Refusal{422, "unknown lens step; one of " + names};
           }));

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

    std::string web = m_options.webRoot.empty() ? SENSORD_WEB_ROOT : m_options.webRoot;
    s.serveFiles(web);
}

}  // namespace sensord
