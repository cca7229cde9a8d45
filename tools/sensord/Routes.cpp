/*
 * Answers the JSON API: one handler per route, a table that ties method, path and handler
 * together, and the API part of the help text made from that table. A handler reads what it needs
 * from the request's body or path matches, calls the operations or the device, and fills the
 * answer's body, or its text and type where the answer is not JSON. Failure leaves a handler as a
 * thrown Refusal with an HTTP status and a reason, mostly by way of check() and refuse(). Storing
 * and resetting also publish an event on the hub, once they have succeeded.
 */
#include "Routes.h"

#include <stdio.h>

#include "ApiJson.h"
#include "ControlCatalog.h"
#include "Device.h"
#include "Events.h"
#include "Guard.h"
#include "Picture.h"
#include "PipelineValues.h"
#include "SchemeDefaults.h"
#include "Views.h"

using nlohmann::json;

namespace sensord {

// Never returns: it throws, with the status that belongs to the kind of fault.
void refuse(const sensorops::Outcome& outcome) { throw Refusal{sensorops::httpStatus(outcome.fault), outcome.reason}; }

namespace {

using sensorops::Fault;
using sensorops::Outcome;

// Code after a check() runs only if the operation succeeded, so the values it filled in can be
// used without a further test.
void check(const Outcome& outcome) {
    if (!outcome.ok()) refuse(outcome);
}

// Wrong shape is a 400, a number out of range a 422. Negative numbers are returned as they are, so
// each caller has to test its own lower limit.
long long readInteger(const json& body, const std::string& field) {
    auto it = body.find(field);
    if (it == body.end()) throw Refusal{400, "missing field '" + field + "'"};
    if (!it->is_number_integer()) throw Refusal{400, "'" + field + "' must be an integer"};
    // The parser keeps numbers without a minus sign as unsigned. Without this limit
    // 18446744073709551615 would turn into -1 in the conversion to long long.
    if (it->is_number_unsigned() && it->get<unsigned long long>() > 2147483647ULL)
        throw Refusal{422, "'" + field + "' is too large"};
    return it->get<long long>();
}

// A parameter key as the API writes it: decimal digits.
bool readKey(const std::string& text, u32& key) {
    // Nine digits at most, so the largest is 999999999: it fits u32, and stoul cannot throw.
    // Leading zeros pass, so "007" is key 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    key = static_cast<u32>(std::stoul(text));
    return true;
}

// A value of "values" as a 32-bit integer; the operations check it against the control.
int32_t readValue(const json& v, const std::string& keyText) {
    if (!v.is_number_integer()) throw Refusal{400, "the value of " + keyText + " must be an integer"};
    // Unsigned and signed numbers are compared in their own types, because a huge unsigned one
    // would wrap as long long. 2147483647 and -2147483648 still fit; 2147483648 is refused.
    bool fits32 = v.is_number_unsigned() ? v.get<unsigned long long>() <= 2147483647ULL
                                         : v.get<long long>() >= -2147483648LL && v.get<long long>() <= 2147483647LL;
    if (!fits32) throw Refusal{422, keyText + ": the value does not fit 32 bits"};
    return static_cast<int32_t>(v.get<long long>());
}

// The operations' refusal of a value, in the words of the page, which
// shows it to the camera's owner: the item's label.
Refusal valueRefusal(Services& s, const Outcome& o) {
    const sensorops::ValueRefusal& r = o.value;
    json detail = sensorops::refusalToJson(r);
    // An unknown key has no control, and a control may lack a label; the device's own label for
    // the key stands in for both.
    const sensorops::Control* c = s.device.control(r.key);
    std::string label = c != nullptr && !c->label.empty() ? c->label : s.device.label(r.key);
    switch (r.check) {
    case sensorops::ValueCheck::UnknownKey:
        return Refusal{422, "unknown parameter '" + std::to_string(r.key) + "'", detail};
    // Without a catalog no value can be judged, which is not the client's mistake, hence a 500 and
    // not a 422.
    case sensorops::ValueCheck::NoCatalog: return Refusal{500, o.reason, detail};
    default:
        return Refusal{422, label + ": " + std::to_string(r.value) + " is not allowed (" + r.allowed + ")", detail};
    }
}

void lensAnswer(Services& s, ApiAnswer& a) {
    sensorops::Lens lens;
    // Reads both axes anew, so after a move the answer gives zoom and focus as they are now,
    // whichever of them was moved.
    check(s.ops.lens(sensorops::Axis::Both, lens));
    a.body = sensorops::lensToJson(lens);
}

// ---- the handlers ---------------------------------------------------------

void getSession(Services& s, const ApiRequest&, ApiAnswer& a) {
    a.body = json{{"tokenRequired", s.guard.tokenGiven()}, {"tokenHeader", std::string(Guard::kTokenHeader)}};
    // The token is handed out only when the user gave none. One set with --token has to be typed
    // in by whoever opens the page.
    if (!s.guard.tokenGiven()) a.body["token"] = s.guard.token();
}

void getStatus(Services& s, const ApiRequest&, ApiAnswer& a) {
    // The stream from this id on carries every later change.
    unsigned long long eventId = s.hub.lastId();
    sensorops::Status status;
    check(s.ops.status(status));
    a.body = statusView(s.device, s.clock, status);
    a.body["eventId"] = eventId;
}

void getParams(Services& s, const ApiRequest&, ApiAnswer& a) {
    sensorops::DeviceCatalog catalog;
    check(s.ops.catalog(catalog));
    // The loop below adds to these entries in place and needs "key" and "default" as numbers in
    // each; a missing one would make get() throw.
    a.body = sensorops::catalogToJson(catalog);
    // What Restore defaults would give this scheme: the page's default of
    // one item or one tab.
    for (json& p : a.body["params"])
        p["schemeDefault"] = sensorops::schemeDefault(s.device.facts(), catalog.scheme, p["key"].get<u32>(),
                                                      p["default"].get<int32_t>());
}

// One value as the controller's get reads it: the current scheme's, or
// the image-algorithm library's for a key the table does not hold.
void getParam(Services& s, const ApiRequest& r, ApiAnswer& a) {
    u32 key = 0;
    // The route's pattern lets only digits through, so this refuses a key of more than nine
    // digits.
    if (!readKey(r.matches.at(0), key)) throw Refusal{404, "no such parameter"};
    sensorops::Value value;
    check(s.ops.get(key, value));
    a.body = sensorops::valueToJson(key, value);
}

// A scheme's table as the controller holds it, in table order.
void getScheme(Services& s, const ApiRequest& r, ApiAnswer& a) {
    const std::string& text = r.matches.at(0);
    // The pattern ensures digits but not their number; the limit keeps stoi from throwing. Whether
    // the scheme exists is left to schemeTable().
    if (text.size() > 9) throw Refusal{404, "no such scheme"};
    int scheme = std::stoi(text);
    std::vector<KeyVal> table;
    check(s.ops.schemeTable(scheme, table));
    a.body = sensorops::tableToJson(scheme, table);
}

void getStyle(Services& s, const ApiRequest&, ApiAnswer& a) {
    check(s.ops.style(a.text));
    a.textType = "application/xml; charset=utf-8";
}

void getLens(Services& s, const ApiRequest&, ApiAnswer& a) { lensAnswer(s, a); }

// The live picture, from what the simulated library received.
void getPicture(Services&, const ApiRequest&, ApiAnswer& a) {
    // The bytes go straight into the answer's text, and the image type is set only once the
    // encoding worked.
    if (!renderScene(sceneValues(), a.text)) throw Refusal{500, "the picture could not be encoded"};
    a.textType = "image/png";
}

void getScene(Services&, const ApiRequest&, ApiAnswer& a) { a.body = sceneToJson(sceneValues()); }

void getPipeline(Services&, const ApiRequest&, ApiAnswer& a) {
    a.body = json{{"values", pipelineToJson(pipelineValues())}};
}

void setParams(Services& s, const ApiRequest& r, ApiAnswer& a) {
    auto values = r.body.find("values");
    // An empty object is refused too, so a request that would set nothing does not pass as a
    // success.
    if (values == r.body.end() || !values->is_object() || values->empty())
        throw Refusal{400, "'values' must be an object of one or more \"KEY\": VALUE"};
    auto force = r.body.find("force");
    if (force != r.body.end() && !force->is_boolean()) throw Refusal{400, "'force' must be true or false"};
    sensorops::SetFlags flags;
    // A missing "force" counts as false.
    flags.force = force != r.body.end() && force->get<bool>();
    std::vector<KeyVal> settings;
    // Every entry is read before the operation is called, so one bad key or value refuses the
    // request with nothing applied. The JSON object keeps its members sorted by name, so the
    // settings come in text order: "10" before "9".
    for (auto it = values->begin(); it != values->end(); ++it) {
        u32 key = 0;
        if (!readKey(it.key(), key)) throw Refusal{422, "unknown parameter '" + it.key() + "'"};
        settings.push_back(KeyVal{key, readValue(*it, it.key())});
    }
    // Everything is checked before anything is applied, against the style
    // as it is now.
    std::vector<sensorops::Applied> done;
    Outcome o = s.ops.set(settings, flags, done);
    // Tested before the general failure, because a refused value carries the key, the value and
    // what is allowed, which make a better reason than the outcome's own.
    if (o.value.check != sensorops::ValueCheck::None) throw valueRefusal(s, o);
    // Any other failure can come partway through; nothing is rolled back, and the reason says so.
    if (!o.ok()) refuse(Outcome::refusal(o.fault, o.reason + "; the values before it were applied", o.code));
    json held = json::object(), applied = json::object();
    // done[i] belongs to settings[i]; this pairing by position is what ties each result to its
    // key.
    for (size_t i = 0; i < done.size(); ++i) {
        held[std::to_string(settings[i].key)] = done[i].held;
        applied[std::to_string(settings[i].key)] = sensorops::appliedToJson(done[i]);
    }
    a.body = json{{"scheme", s.device.currentScheme()}, {"values", held}, {"applied", applied}};
}

void flush(Services& s, const ApiRequest&, ApiAnswer& a) {
    sensorops::Stored stored;
    Outcome o = s.ops.flush(stored);
    // The operation succeeds on the factory table without writing a file, so this case has to be
    // caught before the event below announces a store.
    if (o.ok() && stored.factory) throw Refusal{409, "the factory table is current: it has no file, nothing stored"};
    // A refusal over the window can be put right by the user: it becomes a 422 with advice from
    // the window applied now, and must be sorted out before the general 500 below.
    if (sensorops::isWindowRefusal(o.code)) {
        sensorops::Window w = sensorops::appliedWindow(s.device.controller());
        throw Refusal{422, sensorops::windowRefusal(o.code, "the window") + sensorops::windowAdvice(w)};
    }
    // A failed write: the library may return it or only report it; the
    // reason names the file and the system's error.
    if (!o.ok()) throw Refusal{500, o.reason};
    // Published only after the write succeeded; the ONVIF endpoint turns this event into its
    // "Flush" message.
    s.hub.publish("stored", json{{"scheme", stored.scheme}}.dump());
    // The file as the camera names it; "replacedSince" where another
    // process on the folder has replaced it since.
    stored.file = s.device.schemeFile(stored.scheme);
    a.body = sensorops::storedToJson(stored);
}

void setScheme(Services& s, const ApiRequest& r, ApiAnswer& a) {
    long long scheme = readInteger(r.body, "scheme");
    int sum = s.device.schemeSum();
    // The upper limit is included, since the number equal to the count names the factory table:
    // with 4 schemes, 0 to 3 are stored ones, 4 is the factory table and 5 is refused.
    if (scheme < 0 || scheme > sum)
        throw Refusal{422, "scheme " + std::to_string(scheme) + " is not 0 to " + std::to_string(sum) +
                               " (the factory table is " + std::to_string(sum) + ")"};
    int current = -1;
    check(s.ops.setScheme(static_cast<int>(scheme), current));
    a.body = json{{"scheme", current}};
}

void setMode(Services& s, const ApiRequest& r, ApiAnswer& a) {
    long long mode = readInteger(r.body, "mode");
    int current = -1;
    // Anything but 0 and 1 is passed as -1 and not cut down to int, where -4294967295 would become
    // 1 and pass for automatic mode.
    check(s.ops.setMode(mode == 0 || mode == 1 ? static_cast<int>(mode) : -1, current));
    a.body = json{{"mode", current}};
}

void reset(Services& s, const ApiRequest&, ApiAnswer& a) {
    int scheme = -1;
    Outcome o = s.ops.reset(scheme);
    // Whatever the kind of fault, a failed reset is a 500, and no event is published for it.
    if (!o.ok()) throw Refusal{500, "the reset failed: " + o.reason};
    s.hub.publish("reset", json{{"scheme", scheme}}.dump());
    a.body = json{{"scheme", scheme}};
}

void restoreLast(Services& s, const ApiRequest&, ApiAnswer& a) {
    sensorops::Stored stored;
    check(s.ops.restoreLast(stored));
    // As with flush, success on the factory table means there was no file to work with, so it is
    // answered with a 409.
    if (stored.factory) throw Refusal{409, "the factory table is current: nothing stored to restore"};
    a.body = json{{"scheme", stored.scheme}};
}

void restore(Services& s, const ApiRequest& r, ApiAnswer& a) {
    long long key = readInteger(r.body, "key");
    // The sign is tested before the cast, which would turn -1 into 4294967295. Only keys that have
    // a control can be restored.
    if (key < 0 || s.device.control(static_cast<u32>(key)) == nullptr)
        throw Refusal{422, "unknown parameter '" + std::to_string(key) + "'"};
    int32_t value = 0;
    check(s.ops.restore(static_cast<u32>(key), value));
    // The same "values" shape as setParams answers with, here with a single key.
    a.body = json{{"values", {{std::to_string(key), value}}}};
}

void moveLens(Services& s, const ApiRequest& r, ApiAnswer& a) {
    // Exactly one field, so a request cannot ask for two moves at once. Once "step" and "zoom" are
    // ruled out, the field has to be "focus", and readInteger() refuses anything else as missing
    // it.
    if (r.body.size() != 1) throw Refusal{400, "one of 'step', 'zoom' or 'focus'"};
    sensorops::Lens lens;
    auto step = r.body.find("step");
    if (step != r.body.end()) {
        if (!step->is_string()) throw Refusal{400, "'step' must be a text"};
        check(s.ops.lensStep(step->get<std::string>(), lens));
    } else {
        bool zoom = r.body.contains("zoom");
        long long position = readInteger(r.body, zoom ? "zoom" : "focus");
        // readInteger() already limits positive numbers; the lower limit matters here, as
        // -3000000000 would change its value in the cast to int.
        if (position < -2147483648LL || position > 2147483647LL)
            throw Refusal{422, "the position does not fit 32 bits"};
        check(s.ops.lensMove(zoom ? sensorops::Axis::Zoom : sensorops::Axis::Focus, static_cast<int>(position), lens));
    }
    lensAnswer(s, a);
}

// A row holds the method, the path as the help shows it, the pattern matched, the body's fields,
// whether the request changes state, the handler and the summary. Path and pattern differ only
// where part of the path is captured: the first group reaches the handler as matches.at(0).
const std::vector<Route> kRoutes = {
    {"GET",
     "/api/session",
     "/api/session",
     {},
     false,
     getSession,
     "the name of the token header; on loopback the token itself"},
    {"GET",
     "/api/status",
     "/api/status",
     {},
     false,
     getStatus,
     "scheme, mode, windows, day/night, clock, unsaved counts, version"},
    {"GET", "/api/params", "/api/params", {}, false, getParams, "every control of the current scheme"},
    {"GET",
     "/api/params/KEY",
     R"(/api/params/(\d+))",
     {},
     false,
     getParam,
     "one value, whether the table holds it and whether the pipeline does"},
    {"GET",
     "/api/schemes/N",
     R"(/api/schemes/(\d+))",
     {},
     false,
     getScheme,
     "scheme N's table as held (N = the scheme count: the factory table)"},
    {"GET", "/api/style", "/api/style", {}, false, getStyle, "the dynamic UI style (XML)"},
    {"GET", "/api/lens", "/api/lens", {}, false, getLens, "zoom position and ratio, focus position"},
    {"GET",
     "/api/picture",
     "/api/picture",
     {},
     false,
     getPicture,
     "the live picture (PNG), drawn from what the image-algorithm library received"},
    {"GET", "/api/scene", "/api/scene", {}, false, getScene, "the values the live picture is drawn from"},
    {"GET",
     "/api/pipeline",
     "/api/pipeline",
     {},
     false,
     getPipeline,
     "what the image-algorithm library holds of the keys it reports"},
    {"POST",
     "/api/params",
     "/api/params",
     {"values", "force"},
     true,
     setParams,
     "{\"values\": {\"KEY\": VALUE, ...}}: checked, then applied in order (\"force\": true: unchecked)"},
    {"POST", "/api/flush", "/api/flush", {}, true, flush, "store the current scheme"},
    {"POST", "/api/scheme", "/api/scheme", {"scheme"}, true, setScheme, "{\"scheme\": N}: switch schemes"},
    {"POST", "/api/mode", "/api/mode", {"mode"}, true, setMode, "{\"mode\": 0|1}: manual or automatic"},
    {"POST", "/api/reset", "/api/reset", {}, true, reset, "every scheme back to the factory defaults"},
    {"POST", "/api/restore-last", "/api/restore-last", {}, true, restoreLast, "the current scheme as last flushed"},
    {"POST", "/api/restore", "/api/restore", {"key"}, true, restore, "{\"key\": KEY}: send a stored value again"},
    {"POST",
     "/api/lens",
     "/api/lens",
     {"step", "zoom", "focus"},
     true,
     moveLens,
     "{\"step\": NAME} or {\"zoom\": POS} or {\"focus\": POS}"},
};

}  // namespace

// The reference stays good for the whole run, but the table is built at start-up, so static
// initialisers in other files must not call this.
const std::vector<Route>& apiRoutes() { return kRoutes; }

// Goes by the handler, not the path, so a renamed route is still recognised. A new handler that
// stores state has to be added here by hand.
bool storesState(const Route& route) { return route.handler == flush || route.handler == reset; }

std::string routesHelp() {
    std::string text;
    char line[256];
    for (const Route& r : kRoutes) {
        // The widths pad short texts and do not cut long ones, but the buffer does: a row beyond
        // 255 characters would lose its end, the line break included.
        snprintf(line, sizeof(line), "  %-5s %-18s %s\n", r.method, r.path, r.summary);
        text += line;
    }
    // This route and the two after it are not in kRoutes, so their help lines are written out here
    // and have to be kept up to date separately.
    snprintf(line, sizeof(line), "  %-5s %-18s %s\n", "GET", "/api/events",
             "the stream of changes (server-sent events)");
    text += line;
    snprintf(line, sizeof(line), "  %-5s %-18s %s\n", "GET", "/api/snapshot.jpg",
             "a JPEG snapshot of the simulated pipeline, made now");
    text += line;
    snprintf(line, sizeof(line), "  %-5s %-18s %s\n", "GET", "/api/live.mjpg",
             "the live view (MJPEG, multipart/x-mixed-replace)");
    return text + line;
}

}  // namespace sensord
