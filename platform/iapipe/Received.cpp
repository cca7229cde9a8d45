/*
 * Binds each command id to one field of Received through a table of member pointers. Filling a
 * snapshot and comparing two snapshots both loop over that table, so neither lists the fields by
 * hand. A new field therefore needs a row here: without one it would keep its default in
 * receivedNow and be ignored by the comparison. The row order does not affect either result.
 */
#include "Received.h"

#include "iasim.h"

namespace iapipe {

// Command ids as the simulator's own list (IaCommands.def) gives them.
const ReceivedKey kReceivedKeys[] = {
    {0x22, "KEY_BRIGHTNESS", "expose", &Received::brightness},
    {0x931, "KEY_CONTRAST", "encodeTone", &Received::contrast},
    {0x921, "KEY_SATURATION", "saturate", &Received::saturation},
    {0x911, "KEY_SHARPNESS", "sharpen", &Received::sharpness},
    {0x10, "KEY_EXPOSE_MODE", "expose", &Received::exposeMode},
    {0x31, "KEY_MAX_SHUTTER", "expose", &Received::maxShutter},
    {0x32, "KEY_FIX_SHUTTER", "expose", &Received::fixShutter},
    {0x41, "KEY_MAX_GAIN", "expose", &Received::maxGain},
    {0x42, "KEY_FIX_GAIN", "expose", &Received::fixGain},
    {0x50, "KEY_IRIS_SWITCH", "expose", &Received::irisSwitch},
    {0x52, "KEY_IRIS_POSITION", "expose", &Received::irisPosition},
    {0x300, "KEY_WB_MODE", "whiteBalance", &Received::wbMode},
    {0x302, "KEY_R_GAIN", "whiteBalance", &Received::redGain},
    {0x303, "KEY_B_GAIN", "whiteBalance", &Received::blueGain},
    {0x90, "KEY_DN_MODE", "infraredNight", &Received::dayNightMode},
    {0x99, "IA_CMD_DN_STATE", "infraredNight", &Received::dayNightState},
    {0xa0, "KEY_IR_SWITCH", "infraredNight", &Received::irSwitch},
    {0xa1, "KEY_IR_MODE", "infraredNight", &Received::irMode},
    {0xa2, "KEY_IR_AUTO_STRG_NEAR", "infraredNight", &Received::irAutoNear},
    {0xa3, "KEY_IR_MANUAL_STRG_NEAR", "infraredNight", &Received::irManualNear},
    {0xa4, "KEY_IR_AUTO_STRG_MEDIUM", "infraredNight", &Received::irAutoMedium},
    {0xa5, "KEY_IR_MANUAL_STRG_MEDIUM", "infraredNight", &Received::irManualMedium},
    {0xa6, "KEY_IR_AUTO_STRG_FAR", "infraredNight", &Received::irAutoFar},
    {0xa7, "KEY_IR_MANUAL_STRG_FAR", "infraredNight", &Received::irManualFar},
    {0x900, "KEY_2D_NR_SWITCH", "reduceNoise", &Received::nr2dSwitch},
    {0x901, "KEY_2D_NR_MODE", "reduceNoise", &Received::nr2dMode},
    {0x902, "KEY_2D_NR_STRG_A", "reduceNoise", &Received::nr2dAuto},
    {0x903, "KEY_2D_NR_STRG_M", "reduceNoise", &Received::nr2dManual},
    {0x904, "KEY_3D_NR_SWITCH", "reduceNoise", &Received::nr3dSwitch},
    {0x905, "KEY_3D_NR_MODE", "reduceNoise", &Received::nr3dMode},
    {0x908, "KEY_3D_NR_STRG_A", "reduceNoise", &Received::nr3dAuto},
    {0x909, "KEY_3D_NR_STRG_M", "reduceNoise", &Received::nr3dManual},
    {0x940, "KEY_WDR_MODE", "wideDynamicRange", &Received::wdrMode},
    {0x941, "KEY_WDR_STRG", "wideDynamicRange", &Received::wdrStrength},
    {0x70, "KEY_HLC_SWITCH", "expose", &Received::hlcSwitch},
    {0x71, "KEY_HLC_STRG", "expose", &Received::hlcStrength},
    {0x80, "KEY_BLC_SWITCH", "expose", &Received::blcSwitch},
    {0x81, "KEY_BLC_MODE", "expose", &Received::blcArea},
    {0x82, "KEY_BLC_STRG", "expose", &Received::blcStrength},
    {0x970, "KEY_ANTI_SHAKE_SWITCH", "steadyWindow", &Received::antiShakeSwitch},
    {0x971, "KEY_ANTI_SHAKE_STRG", "steadyWindow", &Received::antiShakeStrength},
    {0x960, "KEY_DEFLG_SWITCH", "defog", &Received::defogSwitch},
    {0x961, "KEY_DEFLG_STRG", "defog", &Received::defogStrength},
    {0x950, "KEY_MIRROR", "mirrorWindow", &Received::mirror},
    {0x620, "KEY_MZ_POSITION", "zoomWindow", &Received::zoomPosition},
    {0x630, "KEY_DIGITAL_ZOOM", "zoomWindow", &Received::digitalZoom},
    {0x610, "KEY_MF_POSITION", "defocus", &Received::focusPosition},
    {0x600, "KEY_AUTO_FOCUS_MODE", "defocus", &Received::focusMode},
    {0x984, "KEY_CAP_OFF_ADJ_H_CUR", "offsetWindow", &Received::offsetH},
    {0x987, "KEY_CAP_OFF_ADJ_V_CUR", "offsetWindow", &Received::offsetV},
    {0x9e0, "KEY_GAMMA", "encodeTone", &Received::gamma},
    {0x9d0, "KEY_FREEZE", "Pipeline::render", &Received::freeze},
};
// The table has no end marker, so the loops depend on this count; it follows the rows by itself.
const int kReceivedKeyCount = sizeof(kReceivedKeys) / sizeof(kReceivedKeys[0]);

// Pipeline::render uses this to decide whether the noise history may be carried over. Values
// without effect in the current mode count too: a new maxGain under manual exposure still makes
// two snapshots unequal and restarts the history.
bool Received::operator==(const Received& o) const {
    for (int i = 0; i < kReceivedKeyCount; ++i)
        if (this->*kReceivedKeys[i].field != o.*kReceivedKeys[i].field) return false;
    return true;
}

// Returns a copy, so a render works from fixed values even if the library is given new ones
// meanwhile; call it again to see those.
Received receivedNow() {
    Received r;
    // The member access and the index bind tighter than the pointer-to-member operator, so this
    // assigns the field the row names. As the table has a row for every field, no default of
    // Received survives the loop.
    for (int i = 0; i < kReceivedKeyCount; ++i) r.*kReceivedKeys[i].field = iasim::value(kReceivedKeys[i].cmd);
    return r;
}

}  // namespace iapipe
