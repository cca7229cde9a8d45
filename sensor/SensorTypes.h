// Types and keys shared by the controller, its files and its styles.
#ifndef SENSOR_SENSORTYPES_H
#define SENSOR_SENSORTYPES_H

#include <stdint.h>

typedef uint32_t u32;
typedef long long INT64;

#define SNS_SUCCESS 0

// Capacity of the factory table and of the licence-plate scratch table.
#define SNS_MAX_KEYVAL_NUM 100

// One parameter as held in every table and written to every scheme file.
struct KeyVal {
    u32 key;
    int32_t value;
};

// Parameter keys: KEY_BRIGHTNESS and the rest, listed in SensorKeys.def.
#define SNS_KEY_CMD(name, key, cmd, handler) constexpr u32 name = key;
#define SNS_SCHEME_KEY(name, key) constexpr u32 name = key;
#define SNS_VIDEO_KEY(name, key) constexpr u32 name = key;
#include "SensorKeys.def"

// Key under which the video module hears the effective mirror value.
constexpr u32 IA_CMD_UI_MIRROR = 0x950;

#endif
