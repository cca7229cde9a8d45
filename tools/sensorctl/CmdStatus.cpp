// status and keys.
#include <stdio.h>
#include <string.h>

#include <string>

#include "CommandHandlers.h"
#include "HttpOperations.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "Schedule.h"
#include "SensorFile.h"
#include "SensorTypes.h"

namespace sensorctl {

namespace {

// "enabled " carries a blank to be as wide as "disabled", which keeps the time spans of the
// schemes in one column.
std::string windowText(const sensorops::Window& w) {
    if (!w.known) return "(window unreadable)";
    return std::string(w.enabled ? "enabled " : "disabled") + "  " + sensorops::spanText(w);
}

std::string handlerLabel(const char* handlerName) {
    const char prefix[] = "&ISensorController::";
    // sizeof counts the terminator of the prefix, hence the - 1. "&ISensorController::setX"
    // becomes "setX", and a name without the prefix is returned whole.
    if (strncmp(handlerName, prefix, sizeof(prefix) - 1) == 0) return handlerName + sizeof(prefix) - 1;
    return handlerName;
}

}  // namespace

// Reads everything in one operation and prints it afterwards, so a refusal leaves no half-printed
// status.
int cmdStatus(Context& c, const Args&) {
    sensorops::Status s;
    sensorops::Outcome o = c.ops->status(s);
    if (!o.ok()) return refused("status", o);
    // Where the controller runs, when it is not this process.
    if (c.remote != nullptr) {
        outLine("sensord        %s", c.remote->address().c_str());
        outLine("clock          %s", c.remote->clock().c_str());
    }
    outLine("sensor type    %d", s.sensorType);
    outLine("sensor status  %d (%s)", s.sensorStatus, s.sensorStatus ? "ready" : "not ready");
    outLine("scheme         %d%s", s.scheme, s.scheme == s.schemeSum ? " (factory table)" : "");
    outLine("mode           %d (%s)", s.mode, modeName(s.mode));
    outLine("schemes        %d (the factory table is scheme %d)", s.schemeSum, s.schemeSum);
    // The index is the scheme number. With the factory table current no window is marked, since
    // its number lies past the user schemes.
    for (size_t i = 0; i < s.windows.size(); ++i)
        outLine("  scheme %zu  %s%s", i, windowText(s.windows[i]).c_str(),
                static_cast<int>(i) == s.scheme ? "  (current)" : "");
    for (const std::string& line : schedulePicture(s.windows)) outLine("%s", line.c_str());
    outLine("parameters     %zu per table", s.parameters);
    outLine("version        %s", s.haveVersion ? s.version.c_str() : "(unreadable)");
    outLine("wdr item       %s", s.wdrShown ? "shown" : "hidden");
    // An unreadable version fails the command only here, after all other lines have been printed,
    // so the rest of the status is still shown.
    return s.haveVersion ? EXIT_OK : failure("status", "the camera's version text cannot be read");
}

// Prints the global key map and does not use the context, so the list does not depend on the state
// of a controller.
int cmdKeys(Context&, const Args&) {
    outLine("%-8s %-8s %-16s %s", "key", "command", "handler", "name");
    // Without a map the heading is printed alone and the command still succeeds.
    for (u32 i = 0; g_pKeyCmdMap != nullptr && i < g_nKeyCmdNum; ++i) {
        const keycmd& entry = g_pKeyCmdMap[i];
        char key[16], cmd[16];
        snprintf(key, sizeof(key), "0x%x", entry.key);
        // The command number is shown only for rows with a handler; the others get "-", so that a
        // number there is not taken for a command that can be sent.
        if (entry.handler != nullptr)
            snprintf(cmd, sizeof(cmd), "0x%x", entry.ia_cmd);
        else
            snprintf(cmd, sizeof(cmd), "-");
        outLine("%-8s %-8s %-16s %s", key, cmd, handlerLabel(entry.handler_name).c_str(), entry.key_name);
    }
    return EXIT_OK;
}

}  // namespace sensorctl
