#include "SchemeDefaults.h"

#include <string.h>

#include "SysConfig.h"

namespace sensorops {

namespace {

// Scheme 1 of a licence-plate camera, as init writes it.
const KeyVal kLicencePlateScheme1[] = {
    {KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18}, {KEY_METER_AREA, 1}, {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40},
};

}  // namespace

bool licencePlateMode(int deviceType, const char* detail) {
    if (deviceType != DEVICE_TYPE_LPR) return false;
    const char* d = detail != nullptr ? detail : "";
    return strstr(d, "(isInfrared=0)") == nullptr && strstr(d, "(isInfrared=1)") == nullptr;
}

int32_t schemeDefault(const SystemFacts& facts, int scheme, u32 key, int32_t styleValue) {
    if (facts.licencePlate) {
        if (scheme == 1)
            for (const KeyVal& kv : kLicencePlateScheme1)
                if (kv.key == key) return kv.value;
        return styleValue;
    }
    // Scheme 0 starts enabled; init leaves the factory row, and with it
    // every later scheme, disabled whatever the style says.
    if (key == KEY_SCHEME_ENABLE) return scheme == 0 ? 1 : 0;
    return styleValue;
}

}  // namespace sensorops
