// Helpers of the system configuration, private to the library.
#ifndef SENSOR_SYSCONFIGFIELDS_H
#define SENSOR_SYSCONFIGFIELDS_H

#include <stdint.h>

#include "SensorTypes.h"

// Copies text into a fixed field of size bytes, cut to size - 1 characters
// and always terminated.
void copyTextField(char* field, u32 size, const char* text);

// Style files by device type (device paths).
const char* styleFileForDeviceType(int32_t nDeviceType);
const char* styleDiversityFileForDeviceType(int32_t nDeviceType);

#endif
