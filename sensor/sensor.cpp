// Placeholder until this unit is written; replaced by its owner.
#include <string.h>
#include "sensor.h"

SNS_API SysConfig g_stSysConf;
SNS_API void copyTextField(char* field, u32 size, const char* text) { strncpy(field, text, size - 1); field[size - 1] = 0; }
SNS_API int initSysConf(const ModuleConfigure&, SysConfig*) { return SNS_SUCCESS; }
SNS_API void uinitSysConf(SysConfig*) {}
SNS_API const char* styleFileForDeviceType(int32_t) { return ""; }
SNS_API const char* styleDiversityFileForDeviceType(int32_t) { return ""; }
