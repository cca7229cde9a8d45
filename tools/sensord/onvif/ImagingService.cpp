// The Imaging service: the settings through the mapping table, their
// options from the style at that moment, and focus moves on a motorised
// lens.
#include <math.h>

#include "ImagingMap.h"
#include "Services.h"

namespace onvif {

namespace {

const char kSourceToken[] = "video_source_0";
const u32 kFocusPositionKey = 1552;

Fault settingsInvalid(const std::string& reason) { return invalidArg("ter:SettingsInvalid", reason); }

double readNumber(xmlNodePtr node, const char* what) {
    double v = 0;
    if (node == nullptr || !parseFloat(textOf(node), v)) throw settingsInvalid(std::string(what) + " must be a number");
    return v;
}

}  // namespace

void Services::checkVideoSource(const Call& call) const {
    std::string token = textOf(firstChild(call.operation(), kNsImaging, "VideoSourceToken"));
    if (token != kSourceToken) throw invalidArg("ter:NoSource", "no video source '" + token + "'");
}

std::vector<sensorops::Control> Services::controlsNow() {
    std::vector<sensorops::Control> controls;
    std::string error;
    if (!m_camera.controls(controls, error))
        throw Fault{"env:Receiver", {"ter:Action"}, "the UI style gives no controls: " + error};
    return controls;
}

ImagingState Services::imagingState() {
    ImagingState s;
    s.wdrOffered = m_camera.wdrOffered();
    s.hasFocusMode = m_camera.focusMode(s.focusMode);
    return s;
}

bool Services::focusRange(int& min, int& max) {
    if (!m_camera.motorisedLens()) return false;
    std::vector<sensorops::Control> controls = controlsNow();
    const sensorops::Control* c = sensorops::findControl(controls, kFocusPositionKey);
    if (c == nullptr || !c->hasRange) return false;
    min = c->min;
    max = c->max;
    return true;
}

std::string Services::getImagingSettings(const Call& call) {
    checkVideoSource(call);
    return "<timg:GetImagingSettingsResponse><timg:ImagingSettings>" +
           imagingSettingsXml(controlsNow(), imagingState()) +
           "</timg:ImagingSettings></timg:GetImagingSettingsResponse>";
}

std::string Services::getOptions(const Call& call) {
    checkVideoSource(call);
    return "<timg:GetOptionsResponse><timg:ImagingOptions>" + imagingOptionsXml(controlsNow(), imagingState()) +
           "</timg:ImagingOptions></timg:GetOptionsResponse>";
}

std::string Services::setImagingSettings(const Call& call) {
    checkVideoSource(call);
    xmlNodePtr settings = firstChild(call.operation(), kNsImaging, "ImagingSettings");
    if (settings == nullptr) throw settingsInvalid("ImagingSettings is missing");
    std::vector<sensorops::Control> controls = controlsNow();
    ImagingState state = imagingState();
    std::vector<std::pair<u32, int>> values;
    Fault fault;
    if (!readImagingSettings(settings, controls, state, values, fault)) throw fault;
    // Every field is checked; now applied, and undone if the library
    // refuses one, so that a refusal leaves the camera as it was.
    std::vector<std::pair<u32, int>> applied;
    for (const auto& kv : values) {
        const sensorops::Control* c = sensorops::findControl(controls, kv.first);
        int before = c->value;
        if (kv.first == 1536 && state.hasFocusMode) before = state.focusMode;
        int rc = m_camera.setValue(kv.first, kv.second);
        if (rc != 0) {
            // The refused key too: some handlers record a value the library refused.
            m_camera.setValue(kv.first, before);
            for (auto it = applied.rbegin(); it != applied.rend(); ++it) m_camera.setValue(it->first, it->second);
            m_camera.changed();
            throw settingsInvalid(c->label + " (" + std::to_string(kv.first) + ") = " + std::to_string(kv.second) +
                                  " refused by the image-algorithm library (" + std::to_string(rc) +
                                  "); nothing applied");
        }
        applied.push_back({kv.first, before});
    }
    if (!applied.empty()) m_camera.changed();
    return "<timg:SetImagingSettingsResponse/>";
}

std::string Services::getMoveOptions(const Call& call) {
    checkVideoSource(call);
    int min = 0, max = 0;
    std::string out = "<timg:GetMoveOptionsResponse><timg:MoveOptions>";
    if (focusRange(min, max)) {
        auto range = [](const char* tag, double lo, double hi) {
            return std::string("<tt:") + tag + "><tt:Min>" + floatText(lo) + "</tt:Min><tt:Max>" + floatText(hi) +
                   "</tt:Max></tt:" + tag + ">";
        };
        out += "<tt:Absolute>" + range("Position", min, max) + "</tt:Absolute><tt:Relative>" +
               range("Distance", -(max - min), max - min) + "</tt:Relative><tt:Continuous>" + range("Speed", -1, 1) +
               "</tt:Continuous>";
    }
    return out + "</timg:MoveOptions></timg:GetMoveOptionsResponse>";
}

std::string Services::move(const Call& call) {
    checkVideoSource(call);
    int min = 0, max = 0;
    if (!focusRange(min, max))
        throw Fault{"env:Receiver",
                    {"ter:ActionNotSupported", "ter:NoImagingForSource"},
                    "this camera has no motorised lens"};
    xmlNodePtr focus = firstChild(call.operation(), kNsImaging, "Focus");
    xmlNodePtr absolute = firstChild(focus, kNsSchema, "Absolute");
    xmlNodePtr relative = firstChild(focus, kNsSchema, "Relative");
    xmlNodePtr continuous = firstChild(focus, kNsSchema, "Continuous");
    if ((absolute != nullptr) + (relative != nullptr) + (continuous != nullptr) != 1)
        throw settingsInvalid("Focus needs one of Absolute, Relative or Continuous");
    if (continuous != nullptr) {
        double speed = readNumber(firstChild(continuous, kNsSchema, "Speed"), "Continuous/Speed");
        if (speed < -1 || speed > 1) throw settingsInvalid("Continuous/Speed must be -1 to 1");
        if (speed == 0)
            m_mover.stop();
        else
            m_mover.start(speed > 0, min, max);
        return "<timg:MoveResponse/>";
    }
    double target = 0;
    if (absolute != nullptr) {
        target = readNumber(firstChild(absolute, kNsSchema, "Position"), "Absolute/Position");
    } else {
        int now = 0;
        if (!m_camera.focusPosition(now))
            throw Fault{"env:Receiver", {"ter:Action"}, "the focus position cannot be read"};
        target = now + readNumber(firstChild(relative, kNsSchema, "Distance"), "Relative/Distance");
    }
    if (target < min || target > max)
        throw settingsInvalid("focus position " + floatText(target) + " is outside " + std::to_string(min) + " to " +
                              std::to_string(max));
    m_mover.stop();
    if (!m_camera.setFocusPosition(static_cast<int>(lround(target))))
        throw settingsInvalid("focus position " + floatText(target) + " refused by the image-algorithm library");
    m_camera.changed();
    return "<timg:MoveResponse/>";
}

std::string Services::stop(const Call& call) {
    checkVideoSource(call);
    m_mover.stop();
    return "<timg:StopResponse/>";
}

std::string Services::getStatus(const Call& call) {
    checkVideoSource(call);
    int min = 0, max = 0, position = 0;
    std::string out = "<timg:GetStatusResponse><timg:Status>";
    if (focusRange(min, max) && m_camera.focusPosition(position))
        out += "<tt:FocusStatus20><tt:Position>" + floatText(position) + "</tt:Position><tt:MoveStatus>" +
               (m_mover.moving() ? "MOVING" : "IDLE") + "</tt:MoveStatus></tt:FocusStatus20>";
    return out + "</timg:Status></timg:GetStatusResponse>";
}

}  // namespace onvif
