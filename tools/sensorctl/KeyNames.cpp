/*
 * Translates between the numeric keys of the key-command map and the texts that a user types or
 * reads. parseKey turns input into a key, trying a number, then the KEY_ names, then the everyday
 * aliases; keyName and keyLabel go the other way. Both directions search the same constant table,
 * so an entry added to kKeyNames serves input and output at once. The video-only table serves
 * output alone, as parseKey does not consult it.
 */
#include "KeyNames.h"

#include <ctype.h>
#include <stdio.h>

#include <vector>

#include "Numbers.h"

namespace sensorctl {

namespace {

// The # operator takes the argument's spelling before macro expansion, so the text stays
// KEY_WB_MODE even if that name is itself a macro; the second use gives its value.
#define SNSCTL_KEY(key) {#key, key}

// The keys of the key-command map, in its order.
const std::vector<KeyName> kKeyNames = {
    SNSCTL_KEY(KEY_BRIGHTNESS),
    SNSCTL_KEY(KEY_SATURATION),
    SNSCTL_KEY(KEY_CONTRAST),
    SNSCTL_KEY(KEY_SHARPNESS),
    SNSCTL_KEY(KEY_METER_AREA),
    SNSCTL_KEY(KEY_EXPOSE_MODE),
    SNSCTL_KEY(KEY_MAX_SHUTTER),
    SNSCTL_KEY(KEY_FIX_SHUTTER),
    SNSCTL_KEY(KEY_MAX_GAIN),
    SNSCTL_KEY(KEY_FIX_GAIN),
    SNSCTL_KEY(KEY_IRIS_SWITCH),
    SNSCTL_KEY(KEY_IRIS_SPEED),
    SNSCTL_KEY(KEY_IRIS_POSITION),
    SNSCTL_KEY(KEY_IRIS_SIZE),
    SNSCTL_KEY(KEY_IRIS_UP),
    SNSCTL_KEY(KEY_IRIS_DOWN),
    SNSCTL_KEY(KEY_WB_MODE),
    SNSCTL_KEY(KEY_R_GAIN),
    SNSCTL_KEY(KEY_B_GAIN),
    SNSCTL_KEY(KEY_DN_MODE),
    SNSCTL_KEY(KEY_DELAY),
    SNSCTL_KEY(KEY_IR_SWITCH),
    SNSCTL_KEY(KEY_IR_MODE),
    SNSCTL_KEY(KEY_IR_AUTO_STRG_NEAR),
    SNSCTL_KEY(KEY_IR_MANUAL_STRG_NEAR),
    SNSCTL_KEY(KEY_IR_AUTO_STRG_MEDIUM),
    SNSCTL_KEY(KEY_IR_MANUAL_STRG_MEDIUM),
    SNSCTL_KEY(KEY_IR_AUTO_STRG_FAR),
    SNSCTL_KEY(KEY_IR_MANUAL_STRG_FAR),
    SNSCTL_KEY(KEY_2D_NR_SWITCH),
    SNSCTL_KEY(KEY_2D_NR_MODE),
    SNSCTL_KEY(KEY_2D_NR_STRG_A),
    SNSCTL_KEY(KEY_2D_NR_STRG_M),
    SNSCTL_KEY(KEY_3D_NR_SWITCH),
    SNSCTL_KEY(KEY_3D_NR_MODE),
    SNSCTL_KEY(KEY_3D_NR_STRG_A),
    SNSCTL_KEY(KEY_3D_NR_STRG_M),
    SNSCTL_KEY(KEY_WDR_MODE),
    SNSCTL_KEY(KEY_WDR_STRG),
    SNSCTL_KEY(KEY_HLC_SWITCH),
    SNSCTL_KEY(KEY_HLC_STRG),
    SNSCTL_KEY(KEY_BLC_SWITCH),
    SNSCTL_KEY(KEY_BLC_MODE),
    SNSCTL_KEY(KEY_BLC_STRG),
    SNSCTL_KEY(KEY_ANTI_SHAKE_SWITCH),
    SNSCTL_KEY(KEY_ANTI_SHAKE_STRG),
    SNSCTL_KEY(KEY_DEFLG_SWITCH),
    SNSCTL_KEY(KEY_DEFLG_STRG),
    SNSCTL_KEY(KEY_IN_OUT_SIDE),
    SNSCTL_KEY(KEY_MIRROR),
    SNSCTL_KEY(KEY_BEAWAY),
    SNSCTL_KEY(KEY_DTN_THR),
    SNSCTL_KEY(KEY_NTD_THR),
    SNSCTL_KEY(KEY_DTN_H),
    SNSCTL_KEY(KEY_DTN_M),
    SNSCTL_KEY(KEY_NTD_H),
    SNSCTL_KEY(KEY_NTD_M),
    SNSCTL_KEY(KEY_AUTO_FOCUS_MODE),
    SNSCTL_KEY(KEY_AUTO_FOCUS_NEAR_LIMIT),
    SNSCTL_KEY(KEY_AUTO_FOCUS_SENSITIVITY),
    SNSCTL_KEY(KEY_AUTO_FOCUS_ONCE),
    SNSCTL_KEY(KEY_LENS_RESET),
    SNSCTL_KEY(KEY_ZOOM_OUT),
    SNSCTL_KEY(KEY_ZOOM_IN),
    SNSCTL_KEY(KEY_FOCUS_NEAR),
    SNSCTL_KEY(KEY_FOCUS_FAR),
    SNSCTL_KEY(KEY_DIGITAL_ZOOM),
    SNSCTL_KEY(KEY_MZOOM_SPEED),
    SNSCTL_KEY(KEY_SCHEME_ENABLE),
    SNSCTL_KEY(KEY_SCHEME_START_HOUR),
    SNSCTL_KEY(KEY_SCHEME_START_MIN),
    SNSCTL_KEY(KEY_SCHEME_END_HOUR),
    SNSCTL_KEY(KEY_SCHEME_END_MIN),
    SNSCTL_KEY(KEY_MF_POSITION),
    SNSCTL_KEY(KEY_MZ_POSITION),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_DIRECTION),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_STEP),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_H_MIN),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_H_MAX),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_H_CUR),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_V_MIN),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_V_MAX),
    SNSCTL_KEY(KEY_CAP_OFF_ADJ_V_CUR),
    SNSCTL_KEY(KEY_SENSOR_FPS),
    SNSCTL_KEY(KEY_FREEZE),
    SNSCTL_KEY(KEY_GAMMA),
    SNSCTL_KEY(KEY_DN_AF_MODE),
};

// Keys that only the video module hears; named in traces, never read.
const KeyName kVideoKeyNames[] = {
    SNSCTL_KEY(KEY_WDR_CHANGE_STATE),
};

#undef SNSCTL_KEY

// Everyday words for a few keys whose KEY_ names are long or unusual.
const KeyName kAliases[] = {
    {"wdr", KEY_WDR_MODE},
    {"fps", KEY_SENSOR_FPS},
    {"defog", KEY_DEFLG_SWITCH},
    {"exposure", KEY_EXPOSE_MODE},
};

// Brings typed text and table names to one spelling, so that "WB-Mode" and "wb_mode" compare
// equal. The cast is needed because tolower is undefined for negative values other than EOF, and a
// plain char above 0x7f may be negative.
std::string lower(const std::string& text) {
    std::string t = text;
    for (char& c : t) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (c == '-') c = '_';
    }
    return t;
}

// Searches kKeyNames alone: a number found only in kVideoKeyNames fails here although keyName can
// name it.
bool isMapKey(u32 key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return true;
    return false;
}

}  // namespace

// "KEY_WB_MODE" gives "wb_mode". The prefix is tested after lowering, so its case does not matter;
// a name without it comes back whole in lower case. The name must not be null, since a std::string
// is built from it.
std::string shortName(const char* name) {
    std::string t = lower(name);
    return t.compare(0, 4, "key_") == 0 ? t.substr(4) : t;
}

// Sets key only on success and error only on failure, so the caller's earlier key survives bad
// input.
bool parseKey(const std::string& text, u32& key, std::string& error) {
    if (text.empty()) {
        error = "empty key";
        return false;
    }
    // A leading digit settles the path: the text is taken as a number or refused, without falling
    // through to the names.
    if (isdigit(static_cast<unsigned char>(text[0]))) {
        u32 number = 0;
        if (!parseUInt32(text, number)) {
            error = "'" + text + "' is not a key number";
            return false;
        }
        if (!isMapKey(number)) {
            error = "unknown key " + text + " (not in the key-command map; see 'sensorctl keys')";
            return false;
        }
        key = number;
        return true;
    }
    std::string wanted = lower(text);
    for (const KeyName& k : kKeyNames) {
        if (wanted == lower(k.name) || wanted == shortName(k.name)) {
            key = k.key;
            return true;
        }
    }
    // Aliases come last, so a real key name wins over an alias of the same spelling. "WDR" is
    // lowered to "wdr", equals neither "key_wdr_mode" nor "wdr_mode", and ends here as
    // KEY_WDR_MODE. The alias is compared as it stands: a new one must be in lower case with
    // underscores or it never matches.
    for (const KeyName& k : kAliases) {
        if (wanted == k.name) {
            key = k.key;
            return true;
        }
    }
    error = "unknown key '" + text + "' (see 'sensorctl keys')";
    return false;
}

// The result points to a string literal, so it stays valid and is not freed; it is null for a key
// in neither table.
const char* keyName(u32 key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    for (const KeyName& k : kVideoKeyNames)
        if (k.key == key) return k.name;
    return nullptr;
}

std::string keyLabel(u32 key) {
    const char* name = keyName(key);
    if (name != nullptr) return name;
    // Room for the longest case: "0x", the eight hex digits of a 32-bit key and the final zero
    // take 11 bytes.
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%x", key);
    return buf;
}

}  // namespace sensorctl
