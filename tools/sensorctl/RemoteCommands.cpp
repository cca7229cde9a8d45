// The commands against a running sensord (--connect): the same words and,
// where the data is the same, the same output as on a controller of their
// own; what needs the simulator on this machine is refused.
#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "ControlJson.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "Remote.h"
#include "Schedule.h"

using nlohmann::json;

namespace sensorctl {

namespace {

// Prints the reply's reason under the command's name and passes on failure's exit code, so a
// handler can report and return in one statement.
int refused(const char* command, const Reply& reply) { return failure(command, reply.reason); }

// A field of an answer, or fallback when it is missing or of another type.
int intField(const json& body, const char* field, int fallback = -1) {
    auto it = body.find(field);
    // Signed and unsigned whole numbers both pass, but 5.0 is a float to the parser and gives the
    // fallback. find yields end() on anything but an object, so a null body gives the fallback as
    // well.
    return it != body.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

std::string textField(const json& body, const char* field) {
    auto it = body.find(field);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The daemon's status, or the command's failure.
bool readStatus(Context& c, const char* command, json& status) {
    // status is written only on success. On failure the report is already printed, so callers just
    // return EXIT_FAILED.
    Reply r = c.remote->get("/api/status");
    if (!r.ok) {
        refused(command, r);
        return false;
    }
    status = r.body;
    return true;
}

// The factory table is numbered one past the last ordinary scheme, which is the count itself: with
// schemeSum 4 the schemes are 0 to 3 and the table is 4. The scheme is a parameter because
// remoteScheme asks about one newer than its status.
const char* factoryNoteOf(const json& status, int scheme) {
    return scheme == intField(status, "schemeSum") ? " (factory table)" : "";
}

// The current scheme's controls as the daemon lists them.
bool readCatalog(Context& c, const char* command, DeviceCatalog& catalog) {
    Reply r = c.remote->get("/api/params");
    if (!r.ok) {
        refused(command, r);
        return false;
    }
    std::string error;
    auto params = r.body.find("params");
    // A missing field short-circuits before catalogFromJson runs, so error is still empty and the
    // message falls back to "no 'params'".
    if (params == r.body.end() || !catalogFromJson(*params, catalog.controls, error)) {
        failure(command, "sensord's list of parameters is unreadable: " + (error.empty() ? "no 'params'" : error));
        return false;
    }
    // The body is certain to be an object here, because get reports anything else as not ok;
    // value() would throw on another type.
    catalog.scheme = intField(r.body, "scheme");
    catalog.factory = r.body.value("factory", false);
    catalog.schemeFile = textField(r.body, "schemeFile");
    catalog.fileFault = textField(r.body, "fileFault");
    return true;
}

// Everything printed comes from one /api/status answer, so the lines describe the same moment.
// Absent numbers show as -1 or 0, absent texts as blanks.
int remoteStatus(Context& c, const Args&) {
    json s;
    if (!readStatus(c, "status", s)) return EXIT_FAILED;
    int scheme = intField(s, "scheme"), mode = intField(s, "mode"), schemes = intField(s, "schemeSum", 0);
    int dayNight = intField(s, "dayNight");
    // Binding the returned temporary to a const reference keeps it alive to the end of the
    // function. Without a "clock" field the empty object makes the clock count as not virtual.
    const json& clock = s.value("clock", json::object());
    outLine("sensord        %s", c.remote->address().c_str());
    outLine("sensor type    %d", intField(s, "sensorType"));
    outLine("clock          %s%s", textField(s, "time").c_str(),
            clock.value("virtual", false) ? (" (virtual, " + std::to_string(clock.value("speed", 1)) + "x)").c_str()
                                          : "");
    outLine("scheme         %d%s", scheme, factoryNoteOf(s, scheme));
    outLine("mode           %d (%s)", mode, modeName(mode));
    outLine("schemes        %d (the factory table is scheme %d)", schemes, schemes);
    // Rebuilt as SchemeWindow so that schedulePicture can draw them. The picture numbers a window
    // by its position here, while the line printed below uses the daemon's "scheme" field, so the
    // daemon's order matters.
    std::vector<SchemeWindow> windows;
    for (const json& w : s.value("windows", json::array())) {
        SchemeWindow sw;
        sw.known = true;
        sw.enabled = w.value("enabled", false);
        int start = w.value("startMinutes", 0), end = w.value("endMinutes", 0);
        // Minutes since midnight are split into hour and minute: 1350 becomes 22:30, and 1440
        // becomes 24:00, the end of the day.
        sw.startHour = start / 60;
        sw.startMinute = start % 60;
        sw.endHour = end / 60;
        sw.endMinute = end % 60;
        windows.push_back(sw);
        outLine("  scheme %d  %s  %s-%s%s", w.value("scheme", -1), sw.enabled ? "enabled " : "disabled",
                textField(w, "start").c_str(), textField(w, "end").c_str(),
                w.value("current", false) ? "  (current)" : "");
    }
    for (const std::string& line : schedulePicture(windows)) outLine("%s", line.c_str());
    outLine("day/night      %s", dayNight == 0 ? "day" : dayNight == 1 ? "night" : "unknown");
    outLine("unsaved        %d value(s) in this scheme, %d in others", intField(s, "unsaved", 0),
            intField(s, "unsavedOtherSchemes", 0));
    outLine("version        %s", textField(s, "version").c_str());
    outLine("wdr item       %s", s.value("wdrShown", false) ? "shown" : "hidden");
    return EXIT_OK;
}

int remoteList(Context& c, const Args&) {
    DeviceCatalog catalog;
    if (!readCatalog(c, "list", catalog)) return EXIT_FAILED;
    return printCatalog(catalog, c.flags);
}

// Asks for each key in a request of its own. A refused key is reported and skipped, the others are
// still printed, and the exit code keeps the failure because nothing sets it back to EXIT_OK.
int remoteGet(Context& c, const Args& args) {
    std::vector<u32> keys;
    readKeys("get", args, keys);
    int status = EXIT_OK;
    for (u32 key : keys) {
        Reply r = c.remote->get("/api/params/" + std::to_string(key));
        if (!r.ok) {
            status = failure("get", keyLabel(key) + ": " + r.reason);
            continue;
        }
        bool inTable = r.body.value("inTable", false);
        outLine("%s = %d%s", keyLabel(key).c_str(), intField(r.body, "value", 0),
                inTable ? "" : outsideTableRemark(key).c_str());
    }
    return status;
}

int remoteFlush(Context& c, const Args&) {
    Reply r = c.remote->post("/api/flush", json::object());
    // Has to be tested before ok: a 409 is outside 2xx and so never ok, yet with the factory table
    // current it is an expected outcome and ends with EXIT_OK.
    if (r.status == 409) {
        outLine("factory table current: nothing stored");
        return EXIT_OK;
    }
    if (!r.ok) return refused("flush", r);
    outLine("scheme %d stored", intField(r.body, "scheme"));
    return EXIT_OK;
}

// One value; what the table holds afterwards is printed as set prints it.
int remoteApply(Context& c, const Setting& s, const Control* before) {
    // The nested braces build objects, not arrays, because each innermost pair starts with a
    // string: key 12 with value 5 is sent as {"values":{"12":5}}.
    Reply r = c.remote->post("/api/params", json{{"values", {{std::to_string(s.key), s.value}}}});
    std::string label = keyLabel(s.key);
    if (!r.ok)
        return failure("set",
                       label + "=" + std::to_string(s.value) + ": " + r.reason + "; nothing after it was applied");
    // Starts as the value asked for, so an answer that does not list the key counts as applied
    // unchanged. If 300 was asked for and the answer holds 255, the line reads "= 255 (asked for
    // 300)" and the exit code is still EXIT_OK.
    int held = s.value;
    auto values = r.body.find("values");
    if (values != r.body.end() && values->is_object()) held = intField(*values, std::to_string(s.key).c_str(), s.value);
    if (held != s.value)
        outLine("%s = %d (asked for %d)", label.c_str(), held, s.value);
    else
        outLine("%s = %d%s", label.c_str(), s.value,
                before != nullptr && before->hasValue && before->value == s.value ? " (already applied)" : "");
    return EXIT_OK;
}

// Works in stages: refuse --no-cache, read the catalogue, check all ranges, then send. A value out
// of range therefore stops the command before anything is applied. A refusal by the daemon comes
// later, and the values sent before it stay applied.
int remoteSet(Context& c, const Args& args) {
    if (c.flags.has("--no-cache"))
        return usageError("set", "--no-cache cannot run with --connect: sensord records every value it applies");
    std::vector<Setting> settings;
    readSettings(args, settings);
    // Needed even with --force, since remoteApply compares each value with the one listed here.
    DeviceCatalog catalog;
    if (!readCatalog(c, "set", catalog)) return EXIT_FAILED;
    // Without --force the values are checked here, with the words of a
    // local run; sensord checks them again and refuses with its own reason.
    if (!c.flags.has("--force")) {
        int status = checkRanges(catalog.controls, settings);
        if (status != EXIT_OK) return status;
    }
    // One request per value, in the order given: the first refusal ends it.
    for (const Setting& s : settings) {
        int status = remoteApply(c, s, findControl(catalog.controls, s.key));
        if (status != EXIT_OK) return status;
    }
    // Reached only when every value was accepted, so a partly applied set is not stored by this
    // command.
    if (c.flags.has("--flush")) return remoteFlush(c, Args());
    return EXIT_OK;
}

// Without an argument this only reports the current scheme; with one it switches first. The status
// is read in both cases, as it supplies the upper limit and the number of the factory table.
int remoteScheme(Context& c, const Args& args) {
    json s;
    if (!readStatus(c, "scheme", s)) return EXIT_FAILED;
    int scheme = intField(s, "scheme");
    if (!args.empty()) {
        int32_t wanted = 0;
        parseInt32(args[0], wanted);
        int schemes = intField(s, "schemeSum", 0);
        // The count itself is allowed, as it names the factory table: with 4 schemes, 0 to 4 pass
        // and 5 is refused without a request.
        if (wanted < 0 || wanted > schemes)
            return usageError("scheme", "scheme " + args[0] + " out of range 0 to " + std::to_string(schemes) + " (" +
                                            std::to_string(schemes) + " is the factory table)");
        Reply r = c.remote->post("/api/scheme", json{{"scheme", wanted}});
        if (!r.ok) return refused("scheme", r);
        // The number printed is the one the daemon answers with, not the one asked for. The note
        // below still uses the earlier status, of which it needs only schemeSum.
        scheme = intField(r.body, "scheme");
    }
    outLine("scheme %d%s", scheme, factoryNoteOf(s, scheme));
    return EXIT_OK;
}

int remoteMode(Context& c, const Args& args) {
    int mode = -1;
    if (!args.empty()) {
        // Only the exact text "1" asks for mode 1; any other argument is sent as 0.
        Reply r = c.remote->post("/api/mode", json{{"mode", args[0] == "1" ? 1 : 0}});
        if (!r.ok) return refused("mode", r);
        mode = intField(r.body, "mode");
    } else {
        json s;
        if (!readStatus(c, "mode", s)) return EXIT_FAILED;
        mode = intField(s, "mode");
    }
    outLine("mode %d (%s)", mode, modeName(mode));
    return EXIT_OK;
}

int remoteReset(Context& c, const Args&) {
    Reply r = c.remote->post("/api/reset", json::object());
    if (!r.ok) return refused("reset", r);
    outLine("every scheme back to the factory defaults");
    outLine("scheme %d", intField(r.body, "scheme"));
    return EXIT_OK;
}

int remoteRestoreLast(Context& c, const Args&) {
    Reply r = c.remote->post("/api/restore-last", json::object());
    // As in remoteFlush, the 409 has to be caught before the ok test, or it would end as a
    // failure.
    if (r.status == 409) {
        outLine("factory table current: nothing stored to restore");
        return EXIT_OK;
    }
    if (!r.ok) return refused("restore-last", r);
    outLine("scheme %d as last flushed", intField(r.body, "scheme"));
    return EXIT_OK;
}

int remoteRestore(Context& c, const Args& args) {
    std::vector<u32> keys;
    readKeys("restore", args, keys);
    // Needs readKeys to have produced at least one key; further keys are ignored.
    u32 key = keys[0];
    Reply r = c.remote->post("/api/restore", json{{"key", key}});
    if (!r.ok) return refused("restore", r);
    // The key goes out as a number but comes back as an object name, hence the to_string: key 12
    // is looked up as "12".
    int value = intField(r.body.value("values", json::object()), std::to_string(key).c_str(), 0);
    outLine("%s = %d (restored)", keyLabel(key).c_str(), value);
    return EXIT_OK;
}

// The lens after a step or a move, as the local commands print it.
enum class Shows { Nothing, Focus, Zoom };

// Prints from the lens object that the step, move and query requests all return. The command word
// is used only for Nothing, where no position is shown.
int printLens(const char* command, const json& lens, Shows shows) {
    switch (shows) {
    case Shows::Focus: printFocusPosition(intField(lens, "focus", 0)); break;
    case Shows::Zoom: {
        // A missing "zoom" becomes an empty object, so the position prints from 0 and the ratio
        // from -1.
        const json& zoom = lens.value("zoom", json::object());
        printZoomPosition(intField(zoom, "position", 0), intField(zoom, "ratio", -1));
        break;
    }
    case Shows::Nothing: outLine("%s done", command); break;
    }
    return EXIT_OK;
}

// The command's name is also the step's name in the request, so a new step needs no mapping as
// long as the two words match.
int lensStep(Context& c, const char* command, Shows shows) {
    Reply r = c.remote->post("/api/lens", json{{"step", command}});
    if (!r.ok) return refused(command, r);
    return printLens(command, r.body, shows);
}

// "zoom [POS]" and "focus [POS]".
int lensPosition(Context& c, const Args& args, const char* axis, Shows shows) {
    int32_t position = 0;
    if (!args.empty()) parseInt32(args[0], position);  // checked before the run
    // A query is a GET and moves nothing. With a position, axis is the field name as well as the
    // label in messages: "zoom 120" posts {"zoom":120}.
    Reply r = args.empty() ? c.remote->get("/api/lens") : c.remote->post("/api/lens", json{{axis, position}});
    if (!r.ok) return refused(axis, r);
    return printLens(axis, r.body, shows);
}

int remoteFocusFar(Context& c, const Args&) { return lensStep(c, "focus-far", Shows::Focus); }
int remoteFocusNear(Context& c, const Args&) { return lensStep(c, "focus-near", Shows::Focus); }
int remoteIrisUp(Context& c, const Args&) { return lensStep(c, "iris-up", Shows::Nothing); }
int remoteIrisDown(Context& c, const Args&) { return lensStep(c, "iris-down", Shows::Nothing); }
int remoteZoomIn(Context& c, const Args&) { return lensStep(c, "zoom-in", Shows::Zoom); }
int remoteZoomOut(Context& c, const Args&) { return lensStep(c, "zoom-out", Shows::Zoom); }
int remoteZoom(Context& c, const Args& a) { return lensPosition(c, a, "zoom", Shows::Zoom); }
int remoteFocus(Context& c, const Args& a) { return lensPosition(c, a, "focus", Shows::Focus); }

int remoteStyle(Context& c, const Args&) {
    // getText, because get would report any answer that is not a JSON object as a failure.
    Reply r = c.remote->getText("/api/style");
    if (!r.ok) return refused("style", r);
    printDocument(r.text);
    return EXIT_OK;
}

// Each row sets exactly one of run and refusal; checkRemote reads refusal whenever run is null.
struct RemoteCommand {
    const char* name;
    CommandFn run;        // null: refused with the reason
    const char* refusal;  // why it cannot run against sensord
};

// A command without a row is not lost: checkRemote refuses it if it needs a device, and otherwise
// runRemote runs it locally. A new command that should reach the daemon needs a row here.
const RemoteCommand kRemoteCommands[] = {
    {"status", remoteStatus, nullptr},
    {"list", remoteList, nullptr},
    {"get", remoteGet, nullptr},
    {"set", remoteSet, nullptr},
    {"flush", remoteFlush, nullptr},
    {"scheme", remoteScheme, nullptr},
    {"mode", remoteMode, nullptr},
    {"reset", remoteReset, nullptr},
    {"restore", remoteRestore, nullptr},
    {"restore-last", remoteRestoreLast, nullptr},
    {"focus-far", remoteFocusFar, nullptr},
    {"focus-near", remoteFocusNear, nullptr},
    {"iris-up", remoteIrisUp, nullptr},
    {"iris-down", remoteIrisDown, nullptr},
    {"zoom-in", remoteZoomIn, nullptr},
    {"zoom-out", remoteZoomOut, nullptr},
    {"zoom", remoteZoom, nullptr},
    {"focus", remoteFocus, nullptr},
    {"style", remoteStyle, nullptr},
    {"keys", nullptr, "the key-command map is the library's on this machine, sensord does not serve it"},
    {"all", nullptr, "the library's pair text is not served by sensord; 'list' shows every value"},
    {"day", nullptr,
     "it runs the sensor thread of a controller of its own on a virtual clock (sensord --time HH:MM --speed N shows a "
     "day)"},
    {"demo", nullptr, "it tours a fresh controller on a copy of the sample device"},
    {"trace", nullptr, "the trace is of a controller on this machine (sensord --journal records the daemon's calls)"},
};

const RemoteCommand* findRemote(const Command& command) {
    // Converting to std::string compares the characters rather than two pointers. The result
    // points into the constant table, so it stays valid for the whole run.
    for (const RemoteCommand& rc : kRemoteCommands)
        if (command.name == std::string(rc.name)) return &rc;
    return nullptr;
}

}  // namespace

// Decides from the table and needsDevice alone, without any request, so it can be called before a
// connection exists.
int checkRemote(const Command& command) {
    const RemoteCommand* rc = findRemote(command);
    if (rc != nullptr && rc->run == nullptr)
        return usageError(command.name, std::string("cannot run with --connect: ") + rc->refusal);
    if (rc == nullptr && command.needsDevice)
        return usageError(command.name, "cannot run with --connect: it needs a controller on this machine");
    return EXIT_OK;
}

// The order matters: refused commands end before the daemon is contacted, and local ones run
// without opening a session. Only commands with a handler reach open, which prints its own report
// on failure and costs no request after its first success.
int runRemote(Context& c, const Command& command, const Args& args) {
    int status = checkRemote(command);
    if (status != EXIT_OK) return status;
    const RemoteCommand* rc = findRemote(command);
    // The rest needs no controller (merge, help) or runs its commands
    // through here (shell).
    if (rc == nullptr) return command.run(c, args);
    // c.remote has to be non-null here; makeRemote returns null in a build without cpp-httplib.
    if (!c.remote->open(command.name)) return EXIT_FAILED;
    return rc->run(c, args);
}

}  // namespace sensorctl
