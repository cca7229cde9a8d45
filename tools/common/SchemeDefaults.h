// What Restore defaults (the controller's resetParameters) gives each
// scheme, key by key, so that a default of one item or one tab is the
// value the whole restore would store there.
#ifndef SENSOR_TOOLS_SCHEMEDEFAULTS_H
#define SENSOR_TOOLS_SCHEMEDEFAULTS_H

#include <stdint.h>

#include "LocalOperations.h"
#include "SensorTypes.h"

namespace sensorops {

// A licence-plate camera's init fills scheme 1 with night settings: a
// device of type DEVICE_TYPE_LPR whose module detail names no infrared
// option.
bool licencePlateMode(int deviceType, const char* detail);

// The value of key in scheme's row after Restore defaults, where the
// dynamic style's "value" of the key is styleValue (init builds the
// factory row from that style). The factory table is row facts.schemeSum.
int32_t schemeDefault(const SystemFacts& facts, int scheme, u32 key, int32_t styleValue);

}  // namespace sensorops

#endif
