#include "Views.h"

#include <stdio.h>

#include <stdexcept>

#include "Clock.h"
#include "ControlJson.h"
#include "Device.h"

using nlohmann::json;

namespace sensord {

std::string windowTime(int hhmm) {
    char text[16];
    snprintf(text, sizeof(text), "%02d:%02d", hhmm / 100, hhmm % 100);
    return text;
}

namespace {

json windowView(Device& device, int row, int current) {
    Window w = device.window(row);
    return json{{"scheme", row},
                {"enabled", w.enabled},
                {"start", windowTime(w.start)},
                {"end", windowTime(w.end)},
                {"startMinutes", w.start / 100 * 60 + w.start % 100},
                {"endMinutes", w.end / 100 * 60 + w.end % 100},
                {"valid", w.start <= 2400 && w.end <= 2400 && w.start < w.end},
                {"current", row == current}};
}

json nightView(Device& device, int scheme) {
    int v[5] = {0, 0, 0, 0, 0};
    const u32 keys[5] = {KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M, KEY_DN_MODE};
    for (int i = 0; i < 5; ++i) device.rowValue(scheme, keys[i], v[i]);
    return json{{"fromMinutes", v[0] * 60 + v[1]}, {"toMinutes", v[2] * 60 + v[3]}, {"mode", v[4]}};
}

}  // namespace

json statusView(Device& device, const Clock& clock) {
    ISensorController& ctl = device.controller();
    int scheme = device.currentScheme(), state = -1;
    bool haveState = ctl.getDNMode(state);
    std::string version;
    ctl.getCameraVerInf(version);
    json windows = json::array();
    for (int i = 0; i < device.schemeSum(); ++i) windows.push_back(windowView(device, i, scheme));
    int unsavedHere = 0, unsavedElsewhere = 0;
    for (const Unsaved& u : device.unsaved()) (u.scheme == scheme ? unsavedHere : unsavedElsewhere)++;
    int seconds = clock.secondsOfDay();
    return json{{"scheme", scheme},
                {"schemeSum", device.schemeSum()},
                {"factory", scheme == device.schemeSum()},
                {"mode", device.mode()},
                {"dayNight", haveState ? state : -1},
                {"time", clockText(seconds)},
                {"seconds", seconds},
                {"clock", {{"virtual", clock.isVirtual()}, {"speed", clock.speed()}}},
                {"windows", windows},
                {"night", nightView(device, scheme)},
                {"unsaved", unsavedHere},
                {"unsavedOtherSchemes", unsavedElsewhere},
                {"version", version},
                {"deviceType", g_stSysConf.nDeviceType},
                {"sensorType", ctl.getSensorType()},
                {"wdrShown", getshowWDRFalg()}};
}

json paramsView(Device& device) {
    sensorctl::DeviceCatalog catalog;
    std::string error;
    if (!device.catalog(catalog, error)) throw std::runtime_error("the UI style gives no controls: " + error);
    json view{{"scheme", catalog.scheme},
              {"factory", catalog.factory},
              {"schemeFile", catalog.schemeFile},
              {"params", sensorctl::catalogToJson(catalog.controls)}};
    if (!catalog.fileFault.empty()) view["fileFault"] = catalog.fileFault;
    return view;
}

}  // namespace sensord
