// System configuration: fills g_stSysConf from the module configuration,
// the machine information and the style documents.
#ifndef SENSOR_SENSOR_H
#define SENSOR_SENSOR_H

#include <mutex>
#include <string>

#include "ModuleConfigure.h"
#include "SensorApi.h"
#include "SysConfig.h"

SNS_API int initSysConf(const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf);
SNS_API void uinitSysConf(SysConfig* p_stSysConf);

// Style files by device type (device paths).
SNS_API const char* styleFileForDeviceType(int32_t nDeviceType);
SNS_API const char* styleDiversityFileForDeviceType(int32_t nDeviceType);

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
