// Helpers of the system configuration, private to the library.
#ifndef SENSOR_SYSCONFIGFIELDS_H
#define SENSOR_SYSCONFIGFIELDS_H

#include <stdint.h>

#include <mutex>
#include <string>

#include "SensorTypes.h"
#include "SysConfig.h"

// Copies text into a fixed field of size bytes, cut to size - 1 characters
// and always terminated.
void copyTextField(char* field, u32 size, const char* text);

// Style files by device type (device paths).
const char* styleFileForDeviceType(int32_t nDeviceType);
const char* styleDiversityFileForDeviceType(int32_t nDeviceType);

// g_stSysConf as the controller shares it between threads: init builds a
// whole record aside and publishes it at once, uinit frees its texts, and
// the controller's readers copy what they need, each under this lock, so
// no reader sees a half-filled record or a freed text. The lock is held
// only to copy, never across a call out of the library.
std::mutex& sysConfMutex();
// Makes p_stNew the configuration and frees the style of the one before
// (none after uinit); p_stNew is left empty.
void publishSysConf(SysConfig& p_stNew);
// uinitSysConf on g_stSysConf.
void releaseSysConf();
u32 sysConfSchemeSum();
int32_t sysConfModuleId();
// The merged style; false (and out untouched) when there is none.
bool copySysConfStyle(std::string& out);

#endif
