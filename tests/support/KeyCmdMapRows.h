// The key-command map as it must be, row by row: the golden table that the
// map's tests hold the library to, and the one place that states its size.
#ifndef TESTS_SUPPORT_KEYCMDMAPROWS_H
#define TESTS_SUPPORT_KEYCMDMAPROWS_H

#include <stddef.h>

#include "SensorTypes.h"

// One row of the key-command map; handler is the member's name, empty in
// the scheme rows.
struct MapRow {
    // Points to a string literal, so nothing is freed. Compare it by content, since equal text
    // elsewhere need not share the address.
    const char* key_name;
    // Each key appears in one row only. The rows are not sorted by key: 0x22 is followed by 0x921
    // and then 0x931. A lookup in this table has to scan it, and a test that walks it beside the
    // real map must keep the row order, because the position is part of what is checked.
    u32 key;
    // Equal to key in most rows, and 0 in the five scheme rows, which name no handler. Keys and
    // commands are separate number ranges that overlap, so one must not be used in place of the
    // other. For example, 0x53 as a key is KEY_IRIS_SIZE, which sends 0x55, while 0x53 as a
    // command belongs to KEY_IRIS_UP, whose key is 0x11.
    u32 ia_cmd;
    // Held as text, so a test has to translate the name to the member before it can compare it
    // with a function pointer. Rows without a handler hold an empty string, not null, so the field
    // can be read as a string in every row. Several keys may share one handler: the four keys from
    // KEY_DTN_H to KEY_NTD_M all name doDNTime.
    const char* handler;
};

// The whole map in its search order. Four rows send a command other than
// their key: KEY_IRIS_SIZE, KEY_IRIS_UP, KEY_IRIS_DOWN and KEY_SENSOR_FPS.
const MapRow kMapRows[] = {
    {"KEY_BRIGHTNESS", 0x22, 0x22, "doIaCmd"},
    {"KEY_SATURATION", 0x921, 0x921, "doIaCmd"},
    {"KEY_CONTRAST", 0x931, 0x931, "doIaCmd"},
    {"KEY_SHARPNESS", 0x911, 0x911, "doIaCmd"},
    {"KEY_METER_AREA", 0x60, 0x60, "doIaCmd"},
    {"KEY_EXPOSE_MODE", 0x10, 0x10, "doIaCmd"},
    {"KEY_MAX_SHUTTER", 0x31, 0x31, "doIaCmd"},
    {"KEY_FIX_SHUTTER", 0x32, 0x32, "doIaCmd"},
    {"KEY_MAX_GAIN", 0x41, 0x41, "doIaCmd"},
    {"KEY_FIX_GAIN", 0x42, 0x42, "doIaCmd"},
    {"KEY_IRIS_SWITCH", 0x50, 0x50, "doIaCmd"},
    {"KEY_IRIS_SPEED", 0x51, 0x51, "doIaCmd"},
    {"KEY_IRIS_POSITION", 0x52, 0x52, "doIaCmd"},
    {"KEY_IRIS_SIZE", 0x53, 0x55, "doIaCmd"},
    {"KEY_IRIS_UP", 0x11, 0x53, "doIaCmd_User"},
    {"KEY_IRIS_DOWN", 0x12, 0x54, "doIaCmd_User"},
    {"KEY_WB_MODE", 0x300, 0x300, "doIaCmd"},
    {"KEY_R_GAIN", 0x302, 0x302, "doIaCmd"},
    {"KEY_B_GAIN", 0x303, 0x303, "doIaCmd"},
    {"KEY_DN_MODE", 0x90, 0x90, "doIaCmd"},
    {"KEY_DELAY", 0x93, 0x93, "doIaCmd"},
    {"KEY_IR_SWITCH", 0xa0, 0xa0, "doIaCmd"},
    {"KEY_IR_MODE", 0xa1, 0xa1, "doIaCmd"},
    {"KEY_IR_AUTO_STRG_NEAR", 0xa2, 0xa2, "doIaCmd"},
    {"KEY_IR_MANUAL_STRG_NEAR", 0xa3, 0xa3, "doIaCmd"},
    {"KEY_IR_AUTO_STRG_MEDIUM", 0xa4, 0xa4, "doIaCmd"},
    {"KEY_IR_MANUAL_STRG_MEDIUM", 0xa5, 0xa5, "doIaCmd"},
    {"KEY_IR_AUTO_STRG_FAR", 0xa6, 0xa6, "doIaCmd"},
    {"KEY_IR_MANUAL_STRG_FAR", 0xa7, 0xa7, "doIaCmd"},
    {"KEY_2D_NR_SWITCH", 0x900, 0x900, "doIaCmd"},
    {"KEY_2D_NR_MODE", 0x901, 0x901, "doIaCmd"},
    {"KEY_2D_NR_STRG_A", 0x902, 0x902, "doIaCmd"},
    {"KEY_2D_NR_STRG_M", 0x903, 0x903, "doIaCmd"},
    {"KEY_3D_NR_SWITCH", 0x904, 0x904, "doIaCmd"},
    {"KEY_3D_NR_MODE", 0x905, 0x905, "doIaCmd"},
    {"KEY_3D_NR_STRG_A", 0x908, 0x908, "doIaCmd"},
    {"KEY_3D_NR_STRG_M", 0x909, 0x909, "doIaCmd"},
    {"KEY_WDR_MODE", 0x940, 0x940, "doHwdr"},
    {"KEY_WDR_STRG", 0x941, 0x941, "doIaCmd"},
    {"KEY_HLC_SWITCH", 0x70, 0x70, "doIaCmd"},
    {"KEY_HLC_STRG", 0x71, 0x71, "doIaCmd"},
    {"KEY_BLC_SWITCH", 0x80, 0x80, "doIaCmd"},
    {"KEY_BLC_MODE", 0x81, 0x81, "doIaCmd"},
    {"KEY_BLC_STRG", 0x82, 0x82, "doIaCmd"},
    {"KEY_ANTI_SHAKE_SWITCH", 0x970, 0x970, "doDIS"},
    {"KEY_ANTI_SHAKE_STRG", 0x971, 0x971, "doIaCmd"},
    {"KEY_DEFLG_SWITCH", 0x960, 0x960, "doIaCmd"},
    {"KEY_DEFLG_STRG", 0x961, 0x961, "doIaCmd"},
    {"KEY_IN_OUT_SIDE", 0xb0, 0xb0, "doIaCmd"},
    {"KEY_MIRROR", 0x950, 0x950, "doMirror"},
    {"KEY_BEAWAY", 0x951, 0x951, "doBeaway"},
    {"KEY_DTN_THR", 0x91, 0x91, "doDNThr"},
    {"KEY_NTD_THR", 0x92, 0x92, "doDNThr"},
    {"KEY_DTN_H", 0x95, 0x95, "doDNTime"},
    {"KEY_DTN_M", 0x96, 0x96, "doDNTime"},
    {"KEY_NTD_H", 0x97, 0x97, "doDNTime"},
    {"KEY_NTD_M", 0x98, 0x98, "doDNTime"},
    {"KEY_AUTO_FOCUS_MODE", 0x600, 0x600, "doIaCmd"},
    {"KEY_AUTO_FOCUS_NEAR_LIMIT", 0x601, 0x601, "doIaCmd"},
    {"KEY_AUTO_FOCUS_SENSITIVITY", 0x602, 0x602, "doIaCmd"},
    {"KEY_AUTO_FOCUS_ONCE", 0x603, 0x603, "doIaCmd_User"},
    {"KEY_LENS_RESET", 0x650, 0x650, "doIaCmd_User"},
    {"KEY_ZOOM_OUT", 0x622, 0x622, "doIaCmd_User"},
    {"KEY_ZOOM_IN", 0x621, 0x621, "doIaCmd_User"},
    {"KEY_FOCUS_NEAR", 0x611, 0x611, "doIaCmd_User"},
    {"KEY_FOCUS_FAR", 0x612, 0x612, "doIaCmd_User"},
    {"KEY_DIGITAL_ZOOM", 0x630, 0x630, "doIaCmd"},
    {"KEY_MZOOM_SPEED", 0x623, 0x623, "doIaCmd"},
    {"KEY_SCHEME_ENABLE", 0x1f40, 0, ""},
    {"KEY_SCHEME_START_HOUR", 0x1f41, 0, ""},
    {"KEY_SCHEME_START_MIN", 0x1f42, 0, ""},
    {"KEY_SCHEME_END_HOUR", 0x1f43, 0, ""},
    {"KEY_SCHEME_END_MIN", 0x1f44, 0, ""},
    {"KEY_MF_POSITION", 0x610, 0x610, "doIaCmd"},
    {"KEY_MZ_POSITION", 0x620, 0x620, "doIaCmd"},
    {"KEY_CAP_OFF_ADJ_DIRECTION", 0x980, 0x980, "doImageAdjust"},
    {"KEY_CAP_OFF_ADJ_STEP", 0x981, 0x981, "doIaCmd"},
    {"KEY_CAP_OFF_ADJ_H_MIN", 0x982, 0x982, "doIaCmd"},
    {"KEY_CAP_OFF_ADJ_H_MAX", 0x983, 0x983, "doIaCmd"},
    {"KEY_CAP_OFF_ADJ_H_CUR", 0x984, 0x984, "doImageAdjust"},
    {"KEY_CAP_OFF_ADJ_V_MIN", 0x985, 0x985, "doIaCmd"},
    {"KEY_CAP_OFF_ADJ_V_MAX", 0x986, 0x986, "doIaCmd"},
    {"KEY_CAP_OFF_ADJ_V_CUR", 0x987, 0x987, "doImageAdjust"},
    {"KEY_SENSOR_FPS", 0x9c1, 0x9a0, "doIaCmd_User"},
    {"KEY_FREEZE", 0x9d0, 0x9d0, "doIaCmd"},
    {"KEY_GAMMA", 0x9e0, 0x9e0, "doIaCmd"},
    {"KEY_DN_AF_MODE", 0xa00, 0xa00, "doIaCmd"},
};

// Total bytes divided by the bytes of one row, which gives 87 for the rows above and follows the
// table when a row is added or removed. This works only where kMapRows is visible as an array; on
// a pointer to its first row the same division would give a wrong count. Tests should use this
// constant instead of repeating the number.
const size_t kMapRowCount = sizeof(kMapRows) / sizeof(kMapRows[0]);

#endif
