// The keys whose value in the image-algorithm library may differ from the
// cache row, and what each lens, iris and focus command changes there.
#include <stdint.h>

#include "ISensorController.h"
#include "SensorKeyCmd.h"
#include "SensorPipeline.h"

namespace {

constexpr bool everySentKeyHasItsMark() {
    for (const SnsKeyCmd& row : kSnsKeyCmds)
        if (row.ia_cmd != 0 && row.key >= SNS_UNAPPLIED_KEY_END) return false;
    return true;
}
static_assert(everySentKeyHasItsMark(), "a key of the map beyond the marks");

// Keys above share the last mark, which no set clears.
constexpr u32 kOutsideMark = SNS_UNAPPLIED_KEY_END;

u32 markOf(u32 key) { return key < SNS_UNAPPLIED_KEY_END ? key : kOutsideMark; }

// The steps and what they move: the key that carries the step, and the
// positions it moves (on a value other than 0).
struct StepEffect {
    uint16_t cmd;
    uint16_t keys[3];  // 0 ends the list
};

const StepEffect kStepEffects[] = {
    {snsKeyCmd(KEY_IRIS_UP), {KEY_IRIS_UP, KEY_IRIS_POSITION}},
    {snsKeyCmd(KEY_IRIS_DOWN), {KEY_IRIS_DOWN, KEY_IRIS_POSITION}},
    {snsKeyCmd(KEY_AUTO_FOCUS_ONCE), {KEY_AUTO_FOCUS_ONCE, KEY_MF_POSITION}},
    {snsKeyCmd(KEY_FOCUS_NEAR), {KEY_FOCUS_NEAR, KEY_MF_POSITION}},
    {snsKeyCmd(KEY_FOCUS_FAR), {KEY_FOCUS_FAR, KEY_MF_POSITION}},
    {snsKeyCmd(KEY_ZOOM_IN), {KEY_ZOOM_IN, KEY_MZ_POSITION}},
    {snsKeyCmd(KEY_ZOOM_OUT), {KEY_ZOOM_OUT, KEY_MZ_POSITION}},
    {snsKeyCmd(KEY_LENS_RESET), {KEY_LENS_RESET, KEY_MZ_POSITION, KEY_MF_POSITION}},
};

}  // namespace

void snsMarkUnapplied(SnsUnappliedWord* p_pWords, u32 key) {
    u32 nMark = markOf(key);
    p_pWords[nMark / 32].fetch_or(1u << (nMark % 32));
}

void snsClearUnapplied(SnsUnappliedWord* p_pWords, u32 key) {
    u32 nMark = markOf(key);
    // A mark set after the test stays: the next set sends the value again.
    u32 nBit = 1u << (nMark % 32);
    if (nMark != kOutsideMark && (p_pWords[nMark / 32].load() & nBit)) p_pWords[nMark / 32].fetch_and(~nBit);
}

bool snsIsUnapplied(const SnsUnappliedWord* p_pWords, u32 key) {
    u32 nMark = markOf(key);
    return 0 != (p_pWords[nMark / 32].load() & (1u << (nMark % 32)));
}

bool snsMarkChangedBy(SnsUnappliedWord* p_pWords, u32 cmd, int32_t value, u32 p_nExceptKey) {
    for (const StepEffect& effect : kStepEffects) {
        if (effect.cmd != cmd) continue;
        for (u32 key : effect.keys) {
            if (key != 0 && key != p_nExceptKey && value != 0) snsMarkUnapplied(p_pWords, key);
        }
        return true;
    }
    return false;
}
