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

// Parameter keys.
constexpr u32 KEY_BRIGHTNESS = 0x22;
constexpr u32 KEY_SATURATION = 0x921;
constexpr u32 KEY_CONTRAST = 0x931;
constexpr u32 KEY_SHARPNESS = 0x911;
constexpr u32 KEY_METER_AREA = 0x60;
constexpr u32 KEY_EXPOSE_MODE = 0x10;
constexpr u32 KEY_MAX_SHUTTER = 0x31;
constexpr u32 KEY_FIX_SHUTTER = 0x32;
constexpr u32 KEY_MAX_GAIN = 0x41;
constexpr u32 KEY_FIX_GAIN = 0x42;
constexpr u32 KEY_IRIS_SWITCH = 0x50;
constexpr u32 KEY_IRIS_SPEED = 0x51;
constexpr u32 KEY_IRIS_POSITION = 0x52;
constexpr u32 KEY_IRIS_SIZE = 0x53;
constexpr u32 KEY_IRIS_UP = 0x11;
constexpr u32 KEY_IRIS_DOWN = 0x12;
constexpr u32 KEY_WB_MODE = 0x300;
constexpr u32 KEY_R_GAIN = 0x302;
constexpr u32 KEY_B_GAIN = 0x303;
constexpr u32 KEY_DN_MODE = 0x90;
constexpr u32 KEY_DELAY = 0x93;
constexpr u32 KEY_IR_SWITCH = 0xa0;
constexpr u32 KEY_IR_MODE = 0xa1;
constexpr u32 KEY_IR_AUTO_STRG_NEAR = 0xa2;
constexpr u32 KEY_IR_MANUAL_STRG_NEAR = 0xa3;
constexpr u32 KEY_IR_AUTO_STRG_MEDIUM = 0xa4;
constexpr u32 KEY_IR_MANUAL_STRG_MEDIUM = 0xa5;
constexpr u32 KEY_IR_AUTO_STRG_FAR = 0xa6;
constexpr u32 KEY_IR_MANUAL_STRG_FAR = 0xa7;
constexpr u32 KEY_2D_NR_SWITCH = 0x900;
constexpr u32 KEY_2D_NR_MODE = 0x901;
constexpr u32 KEY_2D_NR_STRG_A = 0x902;
constexpr u32 KEY_2D_NR_STRG_M = 0x903;
constexpr u32 KEY_3D_NR_SWITCH = 0x904;
constexpr u32 KEY_3D_NR_MODE = 0x905;
constexpr u32 KEY_3D_NR_STRG_A = 0x908;
constexpr u32 KEY_3D_NR_STRG_M = 0x909;
constexpr u32 KEY_WDR_MODE = 0x940;
constexpr u32 KEY_WDR_STRG = 0x941;
constexpr u32 KEY_WDR_CHANGE_STATE = 0x942;  // video module only
constexpr u32 KEY_HLC_SWITCH = 0x70;
constexpr u32 KEY_HLC_STRG = 0x71;
constexpr u32 KEY_BLC_SWITCH = 0x80;
constexpr u32 KEY_BLC_MODE = 0x81;
constexpr u32 KEY_BLC_STRG = 0x82;
constexpr u32 KEY_ANTI_SHAKE_SWITCH = 0x970;
constexpr u32 KEY_ANTI_SHAKE_STRG = 0x971;
constexpr u32 KEY_DEFLG_SWITCH = 0x960;
constexpr u32 KEY_DEFLG_STRG = 0x961;
constexpr u32 KEY_IN_OUT_SIDE = 0xb0;
constexpr u32 KEY_MIRROR = 0x950;
constexpr u32 KEY_BEAWAY = 0x951;
constexpr u32 KEY_DTN_THR = 0x91;
constexpr u32 KEY_NTD_THR = 0x92;
constexpr u32 KEY_DTN_H = 0x95;
constexpr u32 KEY_DTN_M = 0x96;
constexpr u32 KEY_NTD_H = 0x97;
constexpr u32 KEY_NTD_M = 0x98;
constexpr u32 KEY_AUTO_FOCUS_MODE = 0x600;
constexpr u32 KEY_AUTO_FOCUS_NEAR_LIMIT = 0x601;
constexpr u32 KEY_AUTO_FOCUS_SENSITIVITY = 0x602;
constexpr u32 KEY_AUTO_FOCUS_ONCE = 0x603;
constexpr u32 KEY_LENS_RESET = 0x650;
constexpr u32 KEY_ZOOM_OUT = 0x622;
constexpr u32 KEY_ZOOM_IN = 0x621;
constexpr u32 KEY_FOCUS_NEAR = 0x611;
constexpr u32 KEY_FOCUS_FAR = 0x612;
constexpr u32 KEY_DIGITAL_ZOOM = 0x630;
constexpr u32 KEY_MZOOM_SPEED = 0x623;
constexpr u32 KEY_SCHEME_ENABLE = 8000;
constexpr u32 KEY_SCHEME_START_HOUR = 8001;
constexpr u32 KEY_SCHEME_START_MIN = 8002;
constexpr u32 KEY_SCHEME_END_HOUR = 8003;
constexpr u32 KEY_SCHEME_END_MIN = 8004;
constexpr u32 KEY_MF_POSITION = 0x610;
constexpr u32 KEY_MZ_POSITION = 0x620;
constexpr u32 KEY_CAP_OFF_ADJ_DIRECTION = 0x980;
constexpr u32 KEY_CAP_OFF_ADJ_STEP = 0x981;
constexpr u32 KEY_CAP_OFF_ADJ_H_MIN = 0x982;
constexpr u32 KEY_CAP_OFF_ADJ_H_MAX = 0x983;
constexpr u32 KEY_CAP_OFF_ADJ_H_CUR = 0x984;
constexpr u32 KEY_CAP_OFF_ADJ_V_MIN = 0x985;
constexpr u32 KEY_CAP_OFF_ADJ_V_MAX = 0x986;
constexpr u32 KEY_CAP_OFF_ADJ_V_CUR = 0x987;
constexpr u32 KEY_SENSOR_FPS = 0x9c1;
constexpr u32 KEY_FREEZE = 0x9d0;
constexpr u32 KEY_GAMMA = 0x9e0;
constexpr u32 KEY_DN_AF_MODE = 0xa00;

// Key under which the video module hears the effective mirror value.
constexpr u32 IA_CMD_UI_MIRROR = 0x950;

#endif
