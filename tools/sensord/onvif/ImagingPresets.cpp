// The schemes as the Imaging service's presets: each user scheme named
// with its time window, the factory table as the defaults. Choosing one
// holds it in manual mode, as the page does, so that the sensor thread
// does not switch away from it a second later.
#include "Services.h"

namespace onvif {

namespace {

const char kFactoryToken[] = "factory";
const char kSchemePrefix[] = "scheme_";

std::string presetToken(const Preset& p) {
    return p.factory ? kFactoryToken : kSchemePrefix + std::to_string(p.scheme);
}

std::string presetName(const Preset& p) {
    if (p.factory) return "Factory defaults";
    return "Scheme " + std::to_string(p.scheme) + (p.window.empty() ? " (no time window)" : ", " + p.window);
}

std::string presetXml(const Preset& p) {
    return "<timg:Preset token=\"" + escapeXml(presetToken(p)) + "\" type=\"Custom\">" +
           element("timg:Name", presetName(p)) + "</timg:Preset>";
}

Fault noPreset(const std::string& token) {
    return invalidArg("ter:NoImagingPreset", "no imaging preset '" + token + "' (GetPresets lists them)");
}

}  // namespace

std::vector<Preset> Services::presetsNow(int& current) {
    std::vector<Preset> presets;
    std::string error;
    if (!m_camera.presets(presets, current, error))
        throw Fault{"env:Receiver", {"ter:Action"}, "the schemes cannot be read: " + error};
    return presets;
}

std::string Services::getPresets(const Call& call) {
    checkVideoSource(call);
    int current = -1;
    std::string out = "<timg:GetPresetsResponse>";
    for (const Preset& p : presetsNow(current)) out += presetXml(p);
    return out + "</timg:GetPresetsResponse>";
}

std::string Services::getCurrentPreset(const Call& call) {
    checkVideoSource(call);
    int current = -1;
    std::string out = "<timg:GetCurrentPresetResponse>";
    for (const Preset& p : presetsNow(current))
        if (p.scheme == current) out += presetXml(p);
    return out + "</timg:GetCurrentPresetResponse>";
}

std::string Services::setCurrentPreset(const Call& call) {
    checkVideoSource(call);
    std::string token = textOf(firstChild(call.operation(), kNsImaging, "PresetToken"));
    int current = -1;
    for (const Preset& p : presetsNow(current)) {
        if (presetToken(p) != token) continue;
        std::string error;
        bool chosen = false;
        // A change like any other: beside the page's and the API's, never
        // inside a flush's check.
        m_camera.asChange(false, [&] { chosen = m_camera.choosePreset(p.scheme, error); });
        m_camera.changed();
        if (!chosen) throw Fault{"env:Receiver", {"ter:Action"}, presetName(p) + " cannot be chosen: " + error};
        return "<timg:SetCurrentPresetResponse/>";
    }
    throw noPreset(token);
}

}  // namespace onvif
