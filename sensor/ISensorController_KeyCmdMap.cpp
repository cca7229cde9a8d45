// The key-command map: every parameter key, the command id it is sent
// with and the handler that applies it.
#include <stdlib.h>
#include <string.h>

#include "ISensorController.h"
#include "SensorReport.h"

SNS_API keycmd* g_pKeyCmdMap = nullptr;
SNS_API u32 g_nKeyCmdNum = 100;

namespace {

struct KeyCmdRow {
    u32 key;
    u32 ia_cmd;
    SnsHandler handler;
    const char* key_name;
    const char* handler_name;
};

#define SNS_ROW(key, cmd, handler) {key, cmd, &ISensorController::handler, #key, "&ISensorController::" #handler}
#define SNS_SCHEME_ROW(key) {key, 0, nullptr, #key, "NULL"}

const KeyCmdRow kKeyCmdRows[SNS_KEY_CMD_MAP_SIZE] = {
    SNS_ROW(KEY_BRIGHTNESS, 0x22, doIaCmd),
    SNS_ROW(KEY_SATURATION, 0x921, doIaCmd),
    SNS_ROW(KEY_CONTRAST, 0x931, doIaCmd),
    SNS_ROW(KEY_SHARPNESS, 0x911, doIaCmd),
    SNS_ROW(KEY_METER_AREA, 0x60, doIaCmd),
    SNS_ROW(KEY_EXPOSE_MODE, 0x10, doIaCmd),
    SNS_ROW(KEY_MAX_SHUTTER, 0x31, doIaCmd),
    SNS_ROW(KEY_FIX_SHUTTER, 0x32, doIaCmd),
    SNS_ROW(KEY_MAX_GAIN, 0x41, doIaCmd),
    SNS_ROW(KEY_FIX_GAIN, 0x42, doIaCmd),
    SNS_ROW(KEY_IRIS_SWITCH, 0x50, doIaCmd),
    SNS_ROW(KEY_IRIS_SPEED, 0x51, doIaCmd),
    SNS_ROW(KEY_IRIS_POSITION, 0x52, doIaCmd),
    SNS_ROW(KEY_IRIS_SIZE, 0x55, doIaCmd),
    SNS_ROW(KEY_IRIS_UP, 0x53, doIaCmd_User),
    SNS_ROW(KEY_IRIS_DOWN, 0x54, doIaCmd_User),
    SNS_ROW(KEY_WB_MODE, 0x300, doIaCmd),
    SNS_ROW(KEY_R_GAIN, 0x302, doIaCmd),
    SNS_ROW(KEY_B_GAIN, 0x303, doIaCmd),
    SNS_ROW(KEY_DN_MODE, 0x90, doIaCmd),
    SNS_ROW(KEY_DELAY, 0x93, doIaCmd),
    SNS_ROW(KEY_IR_SWITCH, 0xa0, doIaCmd),
    SNS_ROW(KEY_IR_MODE, 0xa1, doIaCmd),
    SNS_ROW(KEY_IR_AUTO_STRG_NEAR, 0xa2, doIaCmd),
    SNS_ROW(KEY_IR_MANUAL_STRG_NEAR, 0xa3, doIaCmd),
    SNS_ROW(KEY_IR_AUTO_STRG_MEDIUM, 0xa4, doIaCmd),
    SNS_ROW(KEY_IR_MANUAL_STRG_MEDIUM, 0xa5, doIaCmd),
    SNS_ROW(KEY_IR_AUTO_STRG_FAR, 0xa6, doIaCmd),
    SNS_ROW(KEY_IR_MANUAL_STRG_FAR, 0xa7, doIaCmd),
    SNS_ROW(KEY_2D_NR_SWITCH, 0x900, doIaCmd),
    SNS_ROW(KEY_2D_NR_MODE, 0x901, doIaCmd),
    SNS_ROW(KEY_2D_NR_STRG_A, 0x902, doIaCmd),
    SNS_ROW(KEY_2D_NR_STRG_M, 0x903, doIaCmd),
    SNS_ROW(KEY_3D_NR_SWITCH, 0x904, doIaCmd),
    SNS_ROW(KEY_3D_NR_MODE, 0x905, doIaCmd),
    SNS_ROW(KEY_3D_NR_STRG_A, 0x908, doIaCmd),
    SNS_ROW(KEY_3D_NR_STRG_M, 0x909, doIaCmd),
    SNS_ROW(KEY_WDR_MODE, 0x940, doHwdr),
    SNS_ROW(KEY_WDR_STRG, 0x941, doIaCmd),
    SNS_ROW(KEY_HLC_SWITCH, 0x70, doIaCmd),
    SNS_ROW(KEY_HLC_STRG, 0x71, doIaCmd),
    SNS_ROW(KEY_BLC_SWITCH, 0x80, doIaCmd),
    SNS_ROW(KEY_BLC_MODE, 0x81, doIaCmd),
    SNS_ROW(KEY_BLC_STRG, 0x82, doIaCmd),
    SNS_ROW(KEY_ANTI_SHAKE_SWITCH, 0x970, doDIS),
    SNS_ROW(KEY_ANTI_SHAKE_STRG, 0x971, doIaCmd),
    SNS_ROW(KEY_DEFLG_SWITCH, 0x960, doIaCmd),
    SNS_ROW(KEY_DEFLG_STRG, 0x961, doIaCmd),
    SNS_ROW(KEY_IN_OUT_SIDE, 0xb0, doIaCmd),
    SNS_ROW(KEY_MIRROR, 0x950, doMirror),
    SNS_ROW(KEY_BEAWAY, 0x951, doBeaway),
    SNS_ROW(KEY_DTN_THR, 0x91, doDNThr),
    SNS_ROW(KEY_NTD_THR, 0x92, doDNThr),
    SNS_ROW(KEY_DTN_H, 0x95, doDNTime),
    SNS_ROW(KEY_DTN_M, 0x96, doDNTime),
    SNS_ROW(KEY_NTD_H, 0x97, doDNTime),
    SNS_ROW(KEY_NTD_M, 0x98, doDNTime),
    SNS_ROW(KEY_AUTO_FOCUS_MODE, 0x600, doIaCmd),
    SNS_ROW(KEY_AUTO_FOCUS_NEAR_LIMIT, 0x601, doIaCmd),
    SNS_ROW(KEY_AUTO_FOCUS_SENSITIVITY, 0x602, doIaCmd),
    SNS_ROW(KEY_AUTO_FOCUS_ONCE, 0x603, doIaCmd_User),
    SNS_ROW(KEY_LENS_RESET, 0x650, doIaCmd_User),
    SNS_ROW(KEY_ZOOM_OUT, 0x622, doIaCmd_User),
    SNS_ROW(KEY_ZOOM_IN, 0x621, doIaCmd_User),
    SNS_ROW(KEY_FOCUS_NEAR, 0x611, doIaCmd_User),
    SNS_ROW(KEY_FOCUS_FAR, 0x612, doIaCmd_User),
    SNS_ROW(KEY_DIGITAL_ZOOM, 0x630, doIaCmd),
    SNS_ROW(KEY_MZOOM_SPEED, 0x623, doIaCmd),
    SNS_SCHEME_ROW(KEY_SCHEME_ENABLE),
    SNS_SCHEME_ROW(KEY_SCHEME_START_HOUR),
    SNS_SCHEME_ROW(KEY_SCHEME_START_MIN),
    SNS_SCHEME_ROW(KEY_SCHEME_END_HOUR),
    SNS_SCHEME_ROW(KEY_SCHEME_END_MIN),
    SNS_ROW(KEY_MF_POSITION, 0x610, doIaCmd),
    SNS_ROW(KEY_MZ_POSITION, 0x620, doIaCmd),
    SNS_ROW(KEY_CAP_OFF_ADJ_DIRECTION, 0x980, doImageAdjust),
    SNS_ROW(KEY_CAP_OFF_ADJ_STEP, 0x981, doIaCmd),
    SNS_ROW(KEY_CAP_OFF_ADJ_H_MIN, 0x982, doIaCmd),
    SNS_ROW(KEY_CAP_OFF_ADJ_H_MAX, 0x983, doIaCmd),
    SNS_ROW(KEY_CAP_OFF_ADJ_H_CUR, 0x984, doImageAdjust),
    SNS_ROW(KEY_CAP_OFF_ADJ_V_MIN, 0x985, doIaCmd),
    SNS_ROW(KEY_CAP_OFF_ADJ_V_MAX, 0x986, doIaCmd),
    SNS_ROW(KEY_CAP_OFF_ADJ_V_CUR, 0x987, doImageAdjust),
    SNS_ROW(KEY_SENSOR_FPS, 0x9a0, doIaCmd_User),
    SNS_ROW(KEY_FREEZE, 0x9d0, doIaCmd),
    SNS_ROW(KEY_GAMMA, 0x9e0, doIaCmd),
    SNS_ROW(KEY_DN_AF_MODE, 0xa00, doIaCmd),
};

#undef SNS_ROW
#undef SNS_SCHEME_ROW

void copyName(char* dst, size_t size, const char* src) {
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void copyEntry(keycmd& out, const keycmd& in) {
    out.key = in.key;
    out.ia_cmd = in.ia_cmd;
    out.handler = in.handler;
    copyName(out.key_name, sizeof(out.key_name), in.key_name);
    copyName(out.handler_name, sizeof(out.handler_name), in.handler_name);
}

}  // namespace

void ISensorController::buildKeyCmdMap() {
    u32 nCapacity = g_nKeyCmdNum < SNS_KEY_CMD_MAP_SIZE ? SNS_KEY_CMD_MAP_SIZE : g_nKeyCmdNum;
    keycmd* pMap = new keycmd[nCapacity];
    memset(static_cast<void*>(pMap), 0, sizeof(keycmd) * nCapacity);
    m_pKeyCmdMap = pMap;
    g_pKeyCmdMap = pMap;
    for (u32 i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i) {
        const KeyCmdRow& row = kKeyCmdRows[i];
        pMap[i].key = row.key;
        pMap[i].ia_cmd = row.ia_cmd;
        pMap[i].handler = row.handler;
        copyName(pMap[i].key_name, sizeof(pMap[i].key_name), row.key_name);
        copyName(pMap[i].handler_name, sizeof(pMap[i].handler_name), row.handler_name);
    }
    g_nKeyCmdNum = SNS_KEY_CMD_MAP_SIZE;
}

int ISensorController::findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out) {
    if (map != nullptr) {
        for (u32 i = 0; i != g_nKeyCmdNum; ++i) {
            if (map[i].key == key) {
                copyEntry(out, map[i]);
                return static_cast<int>(i);
            }
        }
    }
    SNS_TRACE(0, "cand not find key-cmd while key=%d\n", key);
    return -1;
}
