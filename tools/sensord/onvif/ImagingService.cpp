// The Imaging service: the settings through the mapping table, their
// options from the style at that moment, and focus moves on a motorised
// lens.
#include <math.h>

#include "ImagingMap.h"
#include "Services.h"

namespace onvif {

namespace {

const char kSourceToken[] = "video_source_0";
// The control whose style range bounds the focus moves and is reported in the move options.
const u32 kFocusPositionKey = 1552;
// Treated apart when settings are undone: the value to go back to is the library's mode, not the
// table's.
const u32 kFocusModeKey = 1536;

Fault settingsInvalid(const std::string& reason) { return invalidArg("ter:SettingsInvalid", reason); }

// A null node faults in the same way as text that is no number, so callers pass the result of
// firstChild without testing it.
double readNumber(xmlNodePtr node, const char* what) {
    double v = 0;
    if (node == nullptr || !parseFloat(textOf(node), v)) throw settingsInvalid(std::string(what) + " must be a number");
    return v;
}

// xs:boolean; absent is false.
bool readForcePersistence(xmlNodePtr operation) {
    xmlNodePtr node = firstChild(operation, kNsImaging, "ForcePersistence");
    std::string text = textOf(node);
    // Only an absent element, "false" or "0" means no storing. Other text, such as "yes", is a
    // fault and not a silent false, so a client that asked to persist is not misled.
    if (node == nullptr || text == "false" || text == "0") return false;
    if (text == "true" || text == "1") return true;
    throw invalidArg("", "ForcePersistence must be true or false");
}

}  // namespace

// Each handler of this service calls this first. It throws on a mismatch, so a request for another
// source reads and moves nothing.
void Services::checkVideoSource(const Call& call) const {
    std::string token = textOf(firstChild(call.operation(), kNsImaging, "VideoSourceToken"));
    if (token != kSourceToken) throw invalidArg("ter:NoSource", "no video source '" + token + "'");
}

// Turns the camera's refusal into a receiver fault that carries its reason, so callers get either
// the controls or an exception.
std::vector<sensorops::Control> Services::controlsNow() {
    std::vector<sensorops::Control> controls;
    std::string error;
    if (!m_camera.controls(controls, error))
        throw Fault{"env:Receiver", {"ter:Action"}, "the UI style gives no controls: " + error};
    return controls;
}

// focusMode means something only while hasFocusMode is true; applySettings tests the flag before
// it uses the mode.
ImagingState Services::imagingState() {
    ImagingState s;
    s.wdrOffered = m_camera.wdrOffered();
    s.hasFocusMode = m_camera.focusMode(s.focusMode);
    return s;
}

// False means no motor, no focus position control in the style, or a control without a range; min
// and max are then left as they were. Failing to get the controls at all is not false but a fault,
// thrown from controlsNow.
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

// Checked against the style's controls and the values now of the keys it
// sets only; with ForcePersistence the current scheme is stored after, and
// the whole runs alone, as a flush does.
std::string Services::setImagingSettings(const Call& call) {
    checkVideoSource(call);
    xmlNodePtr settings = firstChild(call.operation(), kNsImaging, "ImagingSettings");
    if (settings == nullptr) throw settingsInvalid("ImagingSettings is missing");
    // Read before the change begins, so a malformed flag is refused while nothing has been
    // applied.
    bool persist = readForcePersistence(call.operation());
    std::string error;
    std::shared_ptr<const std::vector<sensorops::Control>> controls = m_camera.styleControls(error);
    if (!controls) throw Fault{"env:Receiver", {"ter:Action"}, "the UI style gives no controls: " + error};
    bool applied = false;
    m_camera.asChange(persist, [&] {
        // State and present values are read inside the change, so the checks and the undo start
        // from what the camera holds when this change has its turn.
        ImagingState state = imagingState();
        std::vector<std::pair<u32, int>> values;
        Fault fault;
        auto now = [this](u32 key, int& value) { return m_camera.value(key, value); };
        // Every field is checked into values before the first is applied. The camera's present
        // values come through now, key by key, as the check asks for them.
        if (!readImagingSettings(settings, *controls, state, values, fault, now)) throw fault;
        std::string why;
        // Asked before anything is applied, so that a scheme which cannot be stored leaves the
        // camera untouched. The store below can still fail, and its fault then says that the
        // settings are in effect.
        if (persist && !m_camera.canStore(why))
            throw Fault{"env:Receiver", {"ter:Action"}, "ForcePersistence: " + why + "; nothing applied"};
        applied = applySettings(*controls, state, values);
        if (persist && !m_camera.store(why))
            throw Fault{"env:Receiver", {"ter:Action"}, "the settings were applied, not stored: " + why};
    });
    if (applied) m_camera.changed();
    return "<timg:SetImagingSettingsResponse/>";
}

// Every field was checked; now applied, and undone if the library refuses
// one, so that a refusal leaves the camera as it was. True when anything
// was applied.
bool Services::applySettings(const std::vector<sensorops::Control>& controls, const ImagingState& state,
                             const std::vector<std::pair<u32, int>>& values) {
    // The undo list: each accepted key with the value it had before, in the order applied.
    std::vector<std::pair<u32, int>> applied;
    for (const auto& kv : values) {
        // Each key in values must be among controls, because c is used at once. The caller passes
        // the same controls to the check that fills values.
        const sensorops::Control* c = sensorops::findControl(controls, kv.first);
        int before = c->value;
        // A focus step can change the library's mode without the table knowing. Undoing to the
        // table's value would then not bring back the mode that was in force.
        if (kv.first == kFocusModeKey && state.hasFocusMode)
            before = state.focusMode;
        else
            m_camera.value(kv.first, before);
        int rc = m_camera.setValue(kv.first, kv.second);
        if (rc != 0) {
            // The refused key too: some handlers record a value the library refused.
            m_camera.setValue(kv.first, before);
            // Undone last first. If A and B were accepted and C refused, C goes back, then B, then
            // A, so each is restored in the state that it was set in.
            for (auto it = applied.rbegin(); it != applied.rend(); ++it) m_camera.setValue(it->first, it->second);
            m_camera.changed();
            throw settingsInvalid(c->label + " (" + std::to_string(kv.first) + ") = " + std::to_string(kv.second) +
                                  " refused by the image-algorithm library (" + std::to_string(rc) +
                                  "); nothing applied");
        }
        applied.push_back({kv.first, before});
    }
    // False for a request that set nothing, which spares the caller the change notice.
    return !applied.empty();
}

std::string Services::getMoveOptions(const Call& call) {
    checkVideoSource(call);
    int min = 0, max = 0;
    std::string out = "<timg:GetMoveOptionsResponse><timg:MoveOptions>";
    // Without a motorised lens the options stay empty and the reply is still a success, while move
    // answers the same case with a fault.
    if (focusRange(min, max)) {
        auto range = [](const char* tag, double lo, double hi) {
            return std::string("<tt:") + tag + "><tt:Min>" + floatText(lo) + "</tt:Min><tt:Max>" + floatText(hi) +
                   "</tt:Max></tt:" + tag + ">";
        };
        // A distance can span the whole range either way: with a range of 100 to 900 it is -800 to
        // 800. The speed limits are those that move enforces.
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
    // Each comparison counts as 0 or 1, so the sum is the number of kinds given; none at all and
    // two together are both refused.
    if ((absolute != nullptr) + (relative != nullptr) + (continuous != nullptr) != 1)
        throw settingsInvalid("Focus needs one of Absolute, Relative or Continuous");
    if (continuous != nullptr) {
        double speed = readNumber(firstChild(continuous, kNsSchema, "Speed"), "Continuous/Speed");
        if (speed < -1 || speed > 1) throw settingsInvalid("Continuous/Speed must be -1 to 1");
        // The mover's thread takes each focus step as a change of its own.
        if (speed == 0)
            m_mover.stop();
        else
            m_mover.start(speed, min, max);
        return "<timg:MoveResponse/>";
    }
    double target = 0;
    if (absolute != nullptr) {
        target = readNumber(firstChild(absolute, kNsSchema, "Position"), "Absolute/Position");
    } else {
        int now = 0;
        if (!m_camera.focusPosition(now))
            throw Fault{"env:Receiver", {"ter:Action"}, "the focus position cannot be read"};
        // Relative to the position just read: at 300, a distance of -50 gives a target of 250,
        // which then passes the same range check as an absolute one.
        target = now + readNumber(firstChild(relative, kNsSchema, "Distance"), "Relative/Distance");
    }
    // Checked before rounding, which is enough because the limits are whole: with a maximum of
    // 100, 99.6 rounds to 100 and 100.4 is refused. It also comes before the mover is stopped, so
    // a refused target leaves a continuous move running.
    if (target < min || target > max)
        throw settingsInvalid("focus position " + floatText(target) + " is outside " + std::to_string(min) + " to " +
                              std::to_string(max));
    // Stopped first, or a continuous move would go on stepping the lens away from the target.
    m_mover.stop();
    bool moved = false;
    m_camera.asChange(false, [&] { moved = m_camera.setFocusPosition(static_cast<int>(lround(target))); });
    if (!moved)
        throw settingsInvalid("focus position " + floatText(target) + " refused by the image-algorithm library");
    m_camera.changed();
    return "<timg:MoveResponse/>";
}

// Ends a continuous move just as speed 0 does. The lens is not asked about, so having no motor is
// no fault here.
std::string Services::stop(const Call& call) {
    checkVideoSource(call);
    m_mover.stop();
    return "<timg:StopResponse/>";
}

std::string Services::getStatus(const Call& call) {
    checkVideoSource(call);
    int min = 0, max = 0, position = 0;
    std::string out = "<timg:GetStatusResponse><timg:Status>";
    // The position is read only once a range is known. If either is missing, the focus status is
    // left out and the reply stays valid.
    if (focusRange(min, max) && m_camera.focusPosition(position))
        out += "<tt:FocusStatus20><tt:Position>" + floatText(position) + "</tt:Position><tt:MoveStatus>" +
               (m_mover.moving() ? "MOVING" : "IDLE") + "</tt:MoveStatus></tt:FocusStatus20>";
    return out + "</timg:Status></timg:GetStatusResponse>";
}

}  // namespace onvif
