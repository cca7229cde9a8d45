// The keys whose value in the image-algorithm library may differ from the
// cache row, and what each lens, iris and focus command changes there.
#include "ISensorController.h"
#include "SensorKeyCmd.h"
#include "SensorPipeline.h"

namespace {

constexpr u32 kMapKeyNum = sizeof(kSnsKeyCmds) / sizeof(kSnsKeyCmds[0]);
static_assert(kMapKeyNum == SNS_KEY_CMD_MAP_SIZE, "one mark per row of the key-command map");

// The map's keys in ascending order: a key's mark is its place here.
struct SortedKeys {
    u32 keys[kMapKeyNum];
};

constexpr SortedKeys sortKeys() {
    SortedKeys s{};
    for (u32 i = 0; i < kMapKeyNum; ++i) {
        u32 key = kSnsKeyCmds[i].key;
        u32 j = i;
        for (; j > 0 && s.keys[j - 1] > key; --j) s.keys[j] = s.keys[j - 1];
        s.keys[j] = key;
    }
    return s;
}

constexpr SortedKeys kSortedKeys = sortKeys();

// Keys outside the map share the last mark, which no set clears.
constexpr u32 kOutsideMark = kMapKeyNum;
static_assert(kOutsideMark < 32 * SNS_UNAPPLIED_WORD_NUM, "room for every mark");

u32 markOf(u32 key) {
    u32 lo = 0, hi = kMapKeyNum;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (kSortedKeys.keys[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < kMapKeyNum && kSortedKeys.keys[lo] == key ? lo : kOutsideMark;
}

// What a command changes in the library: the key it carries, and the
// positions a step or a reset moves (a step moves on a value other than 0).
struct CommandEffect {
    u32 cmd;
    bool bStep;
    u32 keys[3];  // 0 ends the list
};

const CommandEffect kCommandEffects[] = {
    {snsKeyCmd(KEY_EXPOSE_MODE), false, {KEY_EXPOSE_MODE}},
    {snsKeyCmd(KEY_IRIS_UP), true, {KEY_IRIS_UP, KEY_IRIS_POSITION}},
    {snsKeyCmd(KEY_IRIS_DOWN), true, {KEY_IRIS_DOWN, KEY_IRIS_POSITION}},
    {snsKeyCmd(KEY_AUTO_FOCUS_MODE), false, {KEY_AUTO_FOCUS_MODE}},
    {snsKeyCmd(KEY_AUTO_FOCUS_ONCE), true, {KEY_AUTO_FOCUS_ONCE, KEY_MF_POSITION}},
    {snsKeyCmd(KEY_FOCUS_NEAR), true, {KEY_FOCUS_NEAR, KEY_MF_POSITION}},
    {snsKeyCmd(KEY_FOCUS_FAR), true, {KEY_FOCUS_FAR, KEY_MF_POSITION}},
    {snsKeyCmd(KEY_MF_POSITION), false, {KEY_MF_POSITION}},
    {snsKeyCmd(KEY_MZ_POSITION), false, {KEY_MZ_POSITION}},
    {snsKeyCmd(KEY_ZOOM_IN), true, {KEY_ZOOM_IN, KEY_MZ_POSITION}},
    {snsKeyCmd(KEY_ZOOM_OUT), true, {KEY_ZOOM_OUT, KEY_MZ_POSITION}},
    {snsKeyCmd(KEY_LENS_RESET), true, {KEY_LENS_RESET, KEY_MZ_POSITION, KEY_MF_POSITION}},
};

}  // namespace

void snsMarkUnapplied(SnsUnappliedWord* p_pWords, u32 key) {
    u32 nMark = markOf(key);
    p_pWords[nMark / 32].fetch_or(1u << (nMark % 32));
}

void snsClearUnapplied(SnsUnappliedWord* p_pWords, u32 key) {
    u32 nMark = markOf(key);
    if (nMark != kOutsideMark) p_pWords[nMark / 32].fetch_and(~(1u << (nMark % 32)));
}

bool snsIsUnapplied(const SnsUnappliedWord* p_pWords, u32 key) {
    u32 nMark = markOf(key);
    return 0 != (p_pWords[nMark / 32].load() & (1u << (nMark % 32)));
}

void snsMarkChangedBy(SnsUnappliedWord* p_pWords, u32 cmd, int32_t value, u32 p_nExceptKey) {
    for (const CommandEffect& effect : kCommandEffects) {
        if (effect.cmd != cmd || (effect.bStep && value == 0)) continue;
        for (u32 key : effect.keys) {
            if (key == 0) break;
            if (key != p_nExceptKey) snsMarkUnapplied(p_pWords, key);
        }
    }
}
