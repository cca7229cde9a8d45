// The command each key of the key-command map is sent with, known when the
// library is built, for operations that send a map command directly.
#ifndef SENSOR_SENSORKEYCMD_H
#define SENSOR_SENSORKEYCMD_H

#include "SensorTypes.h"

struct SnsKeyCmd {
    u32 key;
    u32 ia_cmd;
};

// The rows of the map, keys and commands only.
#define SNS_KEY_CMD(name, key, cmd, handler) {name, cmd},
#define SNS_SCHEME_KEY(name, key) {name, 0},
inline constexpr SnsKeyCmd kSnsKeyCmds[] = {
#include "SensorKeys.def"
};

// 0 for the scheme keys and for keys outside the map.
constexpr u32 snsKeyCmd(u32 p_nKey) {
    for (const SnsKeyCmd& row : kSnsKeyCmds)
        if (row.key == p_nKey) return row.ia_cmd;
    return 0;
}

// The map is searched for the first match: a key listed twice would hide
// its second row.
constexpr bool snsKeysUnique() {
    for (const SnsKeyCmd& a : kSnsKeyCmds)
        for (const SnsKeyCmd* b = &a + 1; b != kSnsKeyCmds + sizeof(kSnsKeyCmds) / sizeof(kSnsKeyCmds[0]); ++b)
            if (a.key == b->key) return false;
    return true;
}
static_assert(snsKeysUnique(), "a key is listed twice in SensorKeys.def");

#endif
