// status and keys.
#include <stdio.h>
#include <string.h>

#include <string>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "Schedule.h"
#include "SensorFile.h"
#include "SensorTypes.h"

namespace sensorctl {

namespace {

std::string windowText(const Window& w) {
    if (!w.known) return "(window unreadable)";
    return std::string(w.values[0] != 0 ? "enabled " : "disabled") + "  " + spanText(w);
}

// The windows as the sensor thread reads them: the tables in memory.
void printSchemes(ISensorController& ctl, int current) {
    std::vector<SchemeWindow> windows = schemeWindows(ctl, schemeSum());
    for (int i = 0; i < schemeSum(); ++i) {
        const SchemeWindow& sw = windows[static_cast<size_t>(i)];
        Window w;
        w.known = sw.known;
        int32_t values[WINDOW_SIZE] = {sw.enabled ? 1 : 0, sw.startHour, sw.startMinute, sw.endHour, sw.endMinute};
        for (int k = 0; k < WINDOW_SIZE; ++k) w.values[k] = values[k];
        outLine("  scheme %d  %s%s", i, windowText(w).c_str(), i == current ? "  (current)" : "");
    }
    for (const std::string& line : schedulePicture(windows)) outLine("%s", line.c_str());
}

size_t parameterCount(ISensorController& ctl) {
    std::string text;
    ctl.getAllParameters(text);
    std::vector<Pair> pairs;
    return parsePairText(text, pairs) ? pairs.size() : 0;
}

std::string handlerLabel(const char* handlerName) {
    const char prefix[] = "&ISensorController::";
    if (strncmp(handlerName, prefix, sizeof(prefix) - 1) == 0) return handlerName + sizeof(prefix) - 1;
    return handlerName;
}

}  // namespace

Window appliedWindow(ISensorController& ctl) {
    Window w;
    w.known = true;
    for (u32 i = 0; i < WINDOW_SIZE; ++i) {
        int value = 0;
        if (!ctl.getParameter(static_cast<int>(KEY_SCHEME_ENABLE + i), value)) w.known = false;
        w.values[i] = value;
    }
    return w;
}

std::string spanText(const Window& w) {
    return clockText(w.values[1], w.values[2]) + "-" + clockText(w.values[3], w.values[4]);
}

int cmdStatus(Context& c, const Args&) {
    ISensorController& ctl = c.session.controller();
    int scheme = currentScheme(ctl), mode = -1;
    ctl.getParamMode(mode);
    std::string version;
    bool haveVersion = ctl.getCameraVerInf(version);
    outLine("sensor type    %d", ctl.getSensorType());
    outLine("sensor status  %d (%s)", ctl.getSensorStatus(), ctl.getSensorStatus() ? "ready" : "not ready");
    outLine("scheme         %d%s", scheme, factoryNote(scheme));
    outLine("mode           %d (%s)", mode, modeName(mode));
    outLine("schemes        %d (the factory table is scheme %d)", schemeSum(), schemeSum());
    printSchemes(ctl, scheme);
    outLine("parameters     %zu per table", parameterCount(ctl));
    outLine("version        %s", haveVersion ? version.c_str() : "(unreadable)");
    outLine("wdr item       %s", getshowWDRFalg() ? "shown" : "hidden");
    return haveVersion ? EXIT_OK : failure("status", "the camera's version text cannot be read");
}

int cmdKeys(Context&, const Args&) {
    outLine("%-8s %-8s %-16s %s", "key", "command", "handler", "name");
    for (u32 i = 0; g_pKeyCmdMap != nullptr && i < g_nKeyCmdNum; ++i) {
        const keycmd& entry = g_pKeyCmdMap[i];
        char key[16], cmd[16];
        snprintf(key, sizeof(key), "0x%x", entry.key);
        if (entry.handler != nullptr)
            snprintf(cmd, sizeof(cmd), "0x%x", entry.ia_cmd);
        else
            snprintf(cmd, sizeof(cmd), "-");
        outLine("%-8s %-8s %-16s %s", key, cmd, handlerLabel(entry.handler_name).c_str(), entry.key_name);
    }
    return EXIT_OK;
}

}  // namespace sensorctl
