#include "ControlRules.h"

#include <string>

namespace sensorops {

namespace {

// Keys as the style's ids: exposure 0x10, iris 0x50, white balance 0x300,
// day/night 0x90, infrared 0xa0, noise reduction 0x900, WDR 0x940 and the
// compensations, enhancement 0x960, focus 0x600.
const std::vector<InactiveRule> kRules = {
    // The limits bind only what the automatic exposure chooses itself.
    {0x31, 0x10, {0, 2, 3}},  // max shutter: auto, gain or iris priority
    {0x41, 0x10, {0, 1, 3}},  // max gain: auto, shutter or iris priority
    {0x32, 0x10, {1, 4}},     // fixed shutter: shutter priority or manual exposure
    {0x42, 0x10, {2, 4}},     // fixed gain: gain priority or manual exposure
    {0x51, 0x50, {1, 2}},     // iris speed: a manual or fixed iris
    // The iris position holds the iris under iris priority, whatever the
    // iris type; the library's iris moves ask for that exposure mode too.
    {0x52, 0x10, {3}},
    {0x302, 0x300, {3}},  // red gain: manual white balance
    {0x303, 0x300, {3}},  // blue gain
    {0x91, 0x90, {0}},    // day to night threshold: automatic day/night
    {0x92, 0x90, {0}},    // night to day threshold
    {0x93, 0x90, {0}},    // switch delay
    // The night-from and day-from times: the library sends them in every
    // mode, and the camera's day and night follow them in automatic and
    // scheduled mode alike; only a forced day or night leaves them unused.
    {0x95, 0x90, {0, 3}},    // night from hour
    {0x96, 0x90, {0, 3}},    // night from minute
    {0x97, 0x90, {0, 3}},    // day from hour
    {0x98, 0x90, {0, 3}},    // day from minute
    {0xa2, 0xa1, {0}},       // near light (auto): automatic infrared
    {0xa4, 0xa1, {0}},       // medium light (auto)
    {0xa6, 0xa1, {0}},       // far light (auto)
    {0xa3, 0xa1, {1}},       // near light (manual): manual infrared
    {0xa5, 0xa1, {1}},       // medium light (manual)
    {0xa7, 0xa1, {1}},       // far light (manual)
    {0x902, 0x901, {0}},     // 2D strength (auto)
    {0x903, 0x901, {1}},     // 2D strength (manual)
    {0x908, 0x905, {0}},     // 3D strength (auto)
    {0x909, 0x905, {1}},     // 3D strength (manual)
    {0x941, 0x940, {1, 2}},  // WDR strength: WDR on or automatic
    {0x71, 0x70, {1}},       // highlight strength
    {0x81, 0x80, {1}},       // backlight area
    {0x82, 0x80, {1}},       // backlight strength
    {0x961, 0x960, {1}},     // defog strength
    {0x971, 0x970, {1}},     // anti-shake strength
    {0x610, 0x600, {1}},     // focus position: manual focus
};

bool holds(const InactiveRule& rule, int32_t value) {
    for (int32_t v : rule.activeWhen)
        if (v == value) return true;
    return false;
}

}  // namespace

const std::vector<InactiveRule>& inactiveRules() { return kRules; }

void markInactive(std::vector<Control>& controls) {
    for (Control& c : controls) c.inactive.clear();
    for (const InactiveRule& rule : kRules) {
        Control* item = nullptr;
        const Control* by = nullptr;
        for (Control& c : controls) {
            if (c.key == rule.item && item == nullptr) item = &c;
            if (c.key == rule.by && by == nullptr) by = &c;
        }
        if (item == nullptr || by == nullptr || !by->hasValue || holds(rule, by->value)) continue;
        std::string choice = entryLabel(*by, by->value);
        item->inactive = by->label + " is " + (choice.empty() ? std::to_string(by->value) : choice);
    }
}

}  // namespace sensorops
