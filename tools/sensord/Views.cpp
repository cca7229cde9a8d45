/*
 * Builds the JSON status answer by taking the operations' status as the base object and adding to
 * it what the device and the clock hold at that moment.
 */
#include "Views.h"

#include "ApiJson.h"
#include "Clock.h"
#include "Device.h"

using nlohmann::json;

namespace sensord {

namespace {

json nightView(Device& device, int scheme) {
    int v[5] = {0, 0, 0, 0, 0};
    const u32 keys[5] = {KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M, KEY_DN_MODE};
    for (int i = 0; i < 5; ++i) device.rowValue(scheme, keys[i], v[i]);
    // Both ends are minutes since midnight: a start of 22 h 30 min gives 22 * 60 + 30 = 1350.
    return json{{"fromMinutes", v[0] * 60 + v[1]}, {"toMinutes", v[2] * 60 + v[3]}, {"mode", v[4]}};
}

}  // namespace

json statusView(Device& device, const Clock& clock, const sensorops::Status& status) {
    json view = sensorops::statusToJson(status);
    int state = -1;
    bool haveState = device.controller().getDNMode(state);
    int unsavedHere = 0, unsavedElsewhere = 0;
    // Per user scheme, so that the page can say where changes wait.
    json perScheme = json::array();
    for (int i = 0; i < status.schemeSum; ++i) perScheme.push_back(0);
    for (const Unsaved& u : device.unsaved()) {
        (u.scheme == status.scheme ? unsavedHere : unsavedElsewhere)++;
        // A value whose scheme lies outside 0 to schemeSum - 1 has no place in the array, yet it
        // still counts in one of the two totals. The totals can therefore exceed the sum of the
        // array.
        if (u.scheme >= 0 && u.scheme < status.schemeSum) perScheme[u.scheme] = perScheme[u.scheme].get<int>() + 1;
    }
    // Read once, so that the text and the number in one answer show the same second.
    int seconds = clock.secondsOfDay();
    view["dayNight"] = haveState ? state : -1;
    view["time"] = clockText(seconds);
    view["seconds"] = seconds;
    view["clock"] = json{{"virtual", clock.isVirtual()}, {"speed", clock.speed()}};
    view["night"] = nightView(device, status.scheme);
    view["unsaved"] = unsavedHere;
    view["unsavedOtherSchemes"] = unsavedElsewhere;
    view["unsavedPerScheme"] = perScheme;
    view["deviceType"] = device.facts().deviceType;
    return view;
}

}  // namespace sensord
