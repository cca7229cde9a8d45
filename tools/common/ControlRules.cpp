#include "ControlRules.h"

#include <string>

namespace sensorops {

namespace {

// Keys as the style's ids: exposure 0x10, iris 0x50, white balance 0x300,
// day/night 0x90, infrared 0xa0, noise reduction 0x900, WDR 0x940 and the
// compensations, enhancement 0x960, focus 0x600.
// Day/night mode: 0 auto, 1 day, 2 night, 3 schedule.
const ActiveWhen kNotForcedDay = {0x90, {0, 2, 3}};
const ActiveWhen kNotForcedNight = {0x90, {0, 1, 3}};
const ActiveWhen kInfraredOn = {0xa0, {1}};
const ActiveWhen kNoiseReduction2d = {0x900, {1}};
const ActiveWhen kNoiseReduction3d = {0x904, {1}};
// The automatic exposure meters; manual exposure (4) does not.
const ActiveWhen kMetering = {0x10, {0, 1, 2, 3}};

const std::vector<InactiveRule> kRules = {
    // The limits bind only what the automatic exposure chooses itself.
    {0x31, {{0x10, {0, 2, 3}}}},  // max shutter: auto, gain or iris priority
    {0x41, {{0x10, {0, 1, 3}}}},  // max gain: auto, shutter or iris priority
    {0x32, {{0x10, {1, 4}}}},     // fixed shutter: shutter priority or manual exposure
    {0x42, {{0x10, {2, 4}}}},     // fixed gain: gain priority or manual exposure
    {0x51, {{0x50, {1, 2}}}},     // iris speed: a manual or fixed iris
    // The iris position holds the iris under iris priority, whatever the
    // iris type; the library's iris moves ask for that exposure mode too.
    {0x52, {{0x10, {3}}}},
    {0x302, {{0x300, {3}}}},  // red gain: manual white balance
    {0x303, {{0x300, {3}}}},  // blue gain
    // The night picture is black and white.
    {0x921, {kNotForcedNight}},  // saturation
    {0x91, {{0x90, {0}}}},       // day to night threshold: automatic day/night
    {0x92, {{0x90, {0}}}},       // night to day threshold
    {0x93, {{0x90, {0}}}},       // switch delay
    // The night-from and day-from times: the library sends them in every
    // mode, and the camera's day and night follow them in automatic and
    // scheduled mode alike; only a forced day or night leaves them unused.
    {0x95, {{0x90, {0, 3}}}},  // night from hour
    {0x96, {{0x90, {0, 3}}}},  // night from minute
    {0x97, {{0x90, {0, 3}}}},  // day from hour
    {0x98, {{0x90, {0, 3}}}},  // day from minute
    // The infrared lamp lights only the night, and only while it is on.
    {0xa0, {kNotForcedDay}},                            // infrared light
    {0xa1, {kNotForcedDay, kInfraredOn}},               // infrared mode
    {0xa2, {kNotForcedDay, kInfraredOn, {0xa1, {0}}}},  // near light (auto): automatic infrared
    {0xa4, {kNotForcedDay, kInfraredOn, {0xa1, {0}}}},  // medium light (auto)
    {0xa6, {kNotForcedDay, kInfraredOn, {0xa1, {0}}}},  // far light (auto)
    {0xa3, {kNotForcedDay, kInfraredOn, {0xa1, {1}}}},  // near light (manual): manual infrared
    {0xa5, {kNotForcedDay, kInfraredOn, {0xa1, {1}}}},  // medium light (manual)
    {0xa7, {kNotForcedDay, kInfraredOn, {0xa1, {1}}}},  // far light (manual)
    // A mode and its strengths act only while their reduction is on.
    {0x901, {kNoiseReduction2d}},                // 2D mode
    {0x902, {kNoiseReduction2d, {0x901, {0}}}},  // 2D strength (auto)
    {0x903, {kNoiseReduction2d, {0x901, {1}}}},  // 2D strength (manual)
    {0x905, {kNoiseReduction3d}},                // 3D mode
    {0x908, {kNoiseReduction3d, {0x905, {0}}}},  // 3D strength (auto)
    {0x909, {kNoiseReduction3d, {0x905, {1}}}},  // 3D strength (manual)
    {0x941, {{0x940, {1, 2}}}},                  // WDR strength: WDR on or automatic
    {0x71, {{0x70, {1}}}},                       // highlight strength
    // Backlight compensation weighs the metering.
    {0x80, {kMetering}},               // backlight compensation
    {0x81, {kMetering, {0x80, {1}}}},  // backlight area
    {0x82, {kMetering, {0x80, {1}}}},  // backlight strength
    {0x961, {{0x960, {1}}}},           // defog strength
    {0x971, {{0x970, {1}}}},           // anti-shake strength
    {0x610, {{0x600, {1}}}},           // focus position: manual focus
    // The swap trades horizontal and vertical, and leaves off and both.
    {0x951, {{0x950, {1, 2}}}},  // swap mirror directions
};

bool holds(const ActiveWhen& condition, int32_t value) {
    for (int32_t v : condition.values)
        if (v == value) return true;
    return false;
}

Control* findIn(std::vector<Control>& controls, u32 key) {
    for (Control& c : controls)
        if (c.key == key) return &c;
    return nullptr;
}

// "Infrared light is Off", or "" while every condition holds.
std::string reasonFor(const InactiveRule& rule, std::vector<Control>& controls) {
    for (const ActiveWhen& condition : rule.conditions) {
        const Control* by = findIn(controls, condition.by);
        if (by == nullptr || !by->hasValue || holds(condition, by->value)) continue;
        std::string choice = entryLabel(*by, by->value);
        return by->label + " is " + (choice.empty() ? std::to_string(by->value) : choice);
    }
    return "";
}

}  // namespace

const std::vector<InactiveRule>& inactiveRules() { return kRules; }

void markInactive(std::vector<Control>& controls) {
    for (Control& c : controls) c.inactive.clear();
    for (const InactiveRule& rule : kRules) {
        Control* item = findIn(controls, rule.item);
        if (item != nullptr) item->inactive = reasonFor(rule, controls);
    }
}

}  // namespace sensorops
