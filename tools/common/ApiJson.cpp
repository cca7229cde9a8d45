/*
 * Turns status, catalog, value, lens and table structs into JSON and back, and maps faults to HTTP
 * statuses and back. Most writers have a matching reader here, so a field renamed in one must be
 * renamed in the other. Writers leave out or null what is not known, and readers take that absence
 * as the "not known" flag. The readers lean on small field helpers that replace a missing or
 * wrongly typed field with a fallback, so they fail only on the fields they check themselves. No
 * state is kept between calls.
 */
#include "ApiJson.h"

#include <stdint.h>

#include "ControlJson.h"

using nlohmann::json;

namespace sensorops {

namespace {

struct FaultStatus {
    Fault fault;
    int status;
};

// Refused and Invalid share 422, so the status alone cannot tell them apart on the way back.
const FaultStatus kFaultStatuses[] = {
    {Fault::None, 200},    {Fault::BadRequest, 400}, {Fault::NotFound, 404}, {Fault::Conflict, 409},
    {Fault::Refused, 422}, {Fault::Invalid, 422},    {Fault::Failed, 500},   {Fault::Unreachable, 503},
};

// Strict on type: a number such as 1 is not taken for true but gives the fallback. A body that is
// no object finds nothing and gives the fallback too.
bool boolField(const json& body, const char* field, bool fallback = false) {
    auto it = body.find(field);
    return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

int httpStatus(Fault fault) {
    for (const FaultStatus& fs : kFaultStatuses)
        if (fs.fault == fault) return fs.status;
    // Reached only by a fault without a row in the table, which then counts as a server failure.
    return 500;
}

// Not the exact inverse of httpStatus: 422 comes back as Refused even if it was sent for Invalid,
// and 400 and 503 both come back as Failed.
Fault faultOfStatus(int status) {
    if (status >= 200 && status <= 299) return Fault::None;
    // What the caller can act on; any other answer is the daemon's failure
    // (a request it finds malformed is no fault of the caller's words).
    switch (status) {
    case 404: return Fault::NotFound;
    case 409: return Fault::Conflict;
    case 422: return Fault::Refused;
    default: return Fault::Failed;
    }
}

// Accepts signed and unsigned integers but no fractions or numeric strings. It does no range
// check, so readers that must reject oversized numbers test them before converting.
int intField(const json& body, const char* field, int fallback) {
    auto it = body.find(field);
    return it != body.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// Returns a reference into body, so body must outlive it. The shared empty object is allocated
// once and never freed, which keeps the fallback reference valid for the whole run and lets
// lookups be chained without checks.
const json& objectField(const json& body, const char* field) {
    static const json* const kEmpty = new json(json::object());
    auto it = body.find(field);
    return it != body.end() && it->is_object() ? *it : *kEmpty;
}

std::string textField(const json& body, const char* field) {
    auto it = body.find(field);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json statusToJson(const Status& s) {
    json windows = json::array();
    for (size_t i = 0; i < s.windows.size(); ++i) {
        const Window& w = s.windows[i];
        // Packed as hour * 100 + minute only to compare: 8:30 becomes 830, while startMinutes
        // below gives 510. A window from 22:00 to 06:00 compares 2200 with 600 and is not valid,
        // whereas 0:00 to 24:00 is (0 < 2400).
        int start = w.startHour * 100 + w.startMinute, end = w.endHour * 100 + w.endMinute;
        windows.push_back(json{{"scheme", i},
                               {"known", w.known},
                               {"enabled", w.enabled},
                               {"start", clockText(w.startHour, w.startMinute)},
                               {"end", clockText(w.endHour, w.endMinute)},
                               {"startHour", w.startHour},
                               {"startMinute", w.startMinute},
                               {"endHour", w.endHour},
                               {"endMinute", w.endMinute},
                               {"startMinutes", w.startHour * 60 + w.startMinute},
                               {"endMinutes", w.endHour * 60 + w.endMinute},
                               {"valid", start <= 2400 && end <= 2400 && start < end},
                               {"current", static_cast<int>(i) == s.scheme}});
    }
    // A scheme equal to schemeSum, one past the last scheme number, marks the factory table. An
    // absent version is written as null, which statusFromJson reads as not having one.
    return json{{"sensorType", s.sensorType},
                {"sensorStatus", s.sensorStatus},
                {"scheme", s.scheme},
                {"schemeSum", s.schemeSum},
                {"factory", s.scheme == s.schemeSum},
                {"mode", s.mode},
                {"windows", windows},
                {"parameters", s.parameters},
                {"version", s.haveVersion ? json(s.version) : json()},
                {"wdrShown", s.wdrShown},
                {"threadScheme", s.threadScheme}};
}

// Leaves s untouched when it fails. Derived fields such as factory, valid, current and the clock
// texts are not read back; they follow from the others.
bool statusFromJson(const json& body, Status& s, std::string& error) {
    if (!body.contains("scheme") || !body.contains("windows") || !body["windows"].is_array()) {
        error = "sensord's status is unreadable: no 'scheme' or 'windows'";
        return false;
    }
    s.sensorType = intField(body, "sensorType", 0);
    s.sensorStatus = intField(body, "sensorStatus", 0);
    s.scheme = intField(body, "scheme");
    s.schemeSum = intField(body, "schemeSum", 0);
    s.mode = intField(body, "mode");
    s.parameters = static_cast<size_t>(intField(body, "parameters", 0));
    s.haveVersion = body.contains("version") && body["version"].is_string();
    s.version = textField(body, "version");
    s.wdrShown = boolField(body, "wdrShown");
    s.threadScheme = intField(body, "threadScheme", -1);
    s.windows.clear();
    // A window's place in the array is its scheme number, as its "scheme" field is not read. A
    // malformed entry therefore still adds a window of zeros, so that later ones keep their
    // numbers.
    for (const json& w : body["windows"]) {
        Window win;
        // A window that does not say whether it is known counts as known.
        win.known = boolField(w, "known", true);
        win.enabled = boolField(w, "enabled");
        win.startHour = intField(w, "startHour", 0);
        win.startMinute = intField(w, "startMinute", 0);
        win.endHour = intField(w, "endHour", 0);
        win.endMinute = intField(w, "endMinute", 0);
        s.windows.push_back(win);
    }
    return true;
}

json catalogToJson(const DeviceCatalog& catalog) {
    json view{{"scheme", catalog.scheme},
              {"factory", catalog.factory},
              {"schemeFile", catalog.schemeFile},
              {"params", catalogToJson(catalog.controls)}};
    if (!catalog.fileFault.empty()) view["fileFault"] = catalog.fileFault;
    return view;
}

// Pass error in empty: text already in it would be reported as the reason when 'params' is
// missing. The scalar fields are set only once the controls have been read.
bool catalogFromJson(const json& body, DeviceCatalog& catalog, std::string& error) {
    auto params = body.find("params");
    if (params == body.end() || !catalogFromJson(*params, catalog.controls, error)) {
        error = "sensord's list of parameters is unreadable: " + (error.empty() ? "no 'params'" : error);
        return false;
    }
    catalog.scheme = intField(body, "scheme");
    catalog.factory = boolField(body, "factory");
    catalog.schemeFile = textField(body, "schemeFile");
    catalog.fileFault = textField(body, "fileFault");
    return true;
}

json valueToJson(u32 key, const Value& v) {
    json body{{"key", key}, {"value", v.value}, {"inTable", v.inTable}, {"notApplied", v.notApplied}};
    // Written only when known, so a reader can tell a pipeline value of 0 from no value.
    if (v.pipelineKnown) body["pipeline"] = v.pipeline;
    return body;
}

bool valueFromJson(const json& body, Value& v) {
    if (!body.contains("value")) return false;
    v.value = intField(body, "value", 0);
    v.inTable = boolField(body, "inTable");
    v.notApplied = boolField(body, "notApplied");
    auto pipeline = body.find("pipeline");
    // A pipeline value counts only beside notApplied; otherwise it is dropped and set to 0.
    v.pipelineKnown = v.notApplied && pipeline != body.end() && pipeline->is_number_integer();
    v.pipeline = v.pipelineKnown ? intField(body, "pipeline", 0) : 0;
    return true;
}

json refusalToJson(const ValueRefusal& r) {
    return json{{"check", valueCheckName(r.check)}, {"key", r.key}, {"value", r.value}, {"allowed", r.allowed}};
}

// All or nothing: unless key and value are both integers that fit 32 bits, a default refusal comes
// back, with no partly filled fields.
ValueRefusal refusalFromJson(const json& body) {
    ValueRefusal r;
    if (!body.is_object()) return r;
    auto key = body.find("key");
    auto value = body.find("value");
    if (key == body.end() || !key->is_number_unsigned() || key->get<unsigned long long>() > 0xffffffffULL ||
        value == body.end() || !value->is_number_integer())
        return r;
    // Unsigned numbers are tested in their own type, because one above the signed 64-bit range
    // would turn negative as long long and could seem to fit.
    bool fits = value->is_number_unsigned()
                    ? value->get<unsigned long long>() <= INT32_MAX
                    : value->get<long long>() >= INT32_MIN && value->get<long long>() <= INT32_MAX;
    if (!fits) return r;
    r.check = valueCheckOfName(textField(body, "check"));
    r.key = key->get<u32>();
    r.value = value->get<int32_t>();
    r.allowed = textField(body, "allowed");
    return r;
}

json appliedToJson(const Applied& a) {
    json body{{"held", a.held}, {"inTable", a.inTable}, {"alreadyApplied", a.alreadyApplied}, {"sent", a.sent}};
    // The presence of factoryValue is itself the factory flag in appliedFromJson, so it must not
    // be written for other schemes.
    if (a.factory) body["factoryValue"] = a.factoryValue;
    return body;
}

// Only "held" is required. Without the other fields the value counts as in the table and sent, but
// not as already applied.
bool appliedFromJson(const json& body, Applied& a) {
    if (!body.is_object() || !body.contains("held")) return false;
    a.held = intField(body, "held", 0);
    a.inTable = boolField(body, "inTable", true);
    a.alreadyApplied = boolField(body, "alreadyApplied");
    a.sent = boolField(body, "sent", true);
    a.factory = body.contains("factoryValue");
    a.factoryValue = intField(body, "factoryValue", 0);
    return true;
}

json storedToJson(const Stored& s) {
    json body{{"scheme", s.scheme}, {"file", s.file}};
    if (s.replacedSince) body["replacedSince"] = true;
    return body;
}

void storedFromJson(const json& body, Stored& s) {
    s.scheme = intField(body, "scheme");
    s.file = textField(body, "file");
    s.replacedSince = boolField(body, "replacedSince");
}

// Pairs are written as [key, value] arrays, which keep the table's order and any repeated key; an
// object keyed by number would not.
json tableToJson(int scheme, const std::vector<KeyVal>& table) {
    json pairs = json::array();
    for (const KeyVal& kv : table) pairs.push_back(json::array({kv.key, kv.value}));
    return json{{"scheme", scheme}, {"table", pairs}};
}

// An empty array is a valid, empty table. On failure the table may hold the pairs before the bad
// one, so use it only when the result is true.
bool tableFromJson(const json& body, std::vector<KeyVal>& table) {
    table.clear();
    auto pairs = body.find("table");
    if (pairs == body.end() || !pairs->is_array()) return false;
    for (const json& p : *pairs) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_unsigned() || !p[1].is_number_integer()) return false;
        unsigned long long key = p[0].get<unsigned long long>();
        long long value = p[1].get<long long>();
        if (key > 0xffffffffULL || value < -2147483648LL || value > 2147483647LL) return false;
        // Catches what the signed test above lets through: 18446744073709551615 reads as -1 in a
        // long long, which is within range.
        if (p[1].is_number_unsigned() && p[1].get<unsigned long long>() > 2147483647ULL) return false;
        table.push_back(KeyVal{static_cast<u32>(key), static_cast<int32_t>(value)});
    }
    return true;
}

// A missing time gives empty text and still succeeds, as does a missing clock; only wrong types or
// a bad speed fail. On a clock error text already holds the time.
bool clockFromJson(const json& status, std::string& text, std::string& error) {
    auto time = status.find("time");
    if (time != status.end() && !time->is_string()) {
        error = "its 'time' is not text";
        return false;
    }
    text = textField(status, "time");
    auto clock = status.find("clock");
    if (clock == status.end()) return true;
    if (!clock->is_object()) {
        error = "its 'clock' is not an object";
        return false;
    }
    auto isVirtual = clock->find("virtual");
    auto speed = clock->find("speed");
    if (isVirtual != clock->end() && !isVirtual->is_boolean()) {
        error = "its clock's 'virtual' is not true or false";
        return false;
    }
    // The upper bound lets intField below convert the speed to int without loss.
    if (speed != clock->end() &&
        !(speed->is_number_integer() && speed->get<long long>() >= 1 && speed->get<long long>() <= INT32_MAX)) {
        error = "its clock's 'speed' is not a whole number from 1";
        return false;
    }
    // A virtual clock at speed 60 turns "12:00" into "12:00 (virtual, 60x)"; without a speed it
    // shows 1x.
    if (boolField(*clock, "virtual")) text += " (virtual, " + std::to_string(intField(*clock, "speed", 1)) + "x)";
    return true;
}

// Looks up the key as decimal text under "applied", for example "34". If either level is missing,
// the empty object arrives, has no "held", and the result is false.
bool appliedOfKey(const json& body, u32 key, Applied& applied) {
    return appliedFromJson(objectField(objectField(body, "applied"), std::to_string(key).c_str()), applied);
}

json lensToJson(const Lens& l) {
    // Starts as an object, not null, so that a lens with nothing known is still accepted by
    // lensFromJson.
    json body = json::object();
    if (l.zoomKnown) body["zoom"] = json{{"position", l.zoom}, {"ratio", l.ratio}};
    if (l.focusKnown) body["focus"] = l.focus;
    if (l.focusModeKnown) body["focusMode"] = l.focusMode;
    return body;
}

bool lensFromJson(const json& body, Lens& l) {
    if (!body.is_object()) return false;
    auto zoom = body.find("zoom");
    l.zoomKnown = zoom != body.end() && zoom->is_object();
    if (l.zoomKnown) {
        l.zoom = intField(*zoom, "position", 0);
        // A zoom without a ratio gets -1, which sets it apart from a ratio of 0.
        l.ratio = intField(*zoom, "ratio", -1);
    }
    l.focusKnown = body.contains("focus");
    l.focus = intField(body, "focus", 0);
    l.focusModeKnown = body.contains("focusMode");
    l.focusMode = intField(body, "focusMode", 0);
    return true;
}

}  // namespace sensorops
