// The debug level and the abort switch of the library's reports, refreshed
// from the switch file "/mnt/mtd/sign/Debug.sign" (line 1: debug level,
// line 2: abort on failed checks) at every report point.
#ifndef SENSOR_SENSORDEBUG_H
#define SENSOR_SENSORDEBUG_H

#include <atomic>

#include "SensorApi.h"

extern SNS_API std::atomic<int> g_nDebugLevel;
extern SNS_API std::atomic<bool> g_bEnAssert;

SNS_API void updateDebugLevel();

#endif
