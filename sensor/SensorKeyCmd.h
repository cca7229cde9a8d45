// The command each key of the key-command map is sent with, known when the
// library is built, for operations that send a map command directly.
#ifndef SENSOR_SENSORKEYCMD_H
#define SENSOR_SENSORKEYCMD_H

#include "SensorTypes.h"

// 0 for the scheme keys and for keys outside the map. A key listed twice
// would be two equal cases, so the list cannot hold one.
constexpr u32 snsKeyCmd(u32 p_nKey) {
    switch (p_nKey) {
#define SNS_KEY_CMD(name, key, cmd, handler) \
    case name: return cmd;
#define SNS_SCHEME_KEY(name, key) \
    case name: return 0;
#include "SensorKeys.def"
    default: return 0;
    }
}

#endif
