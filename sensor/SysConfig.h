// The system configuration record: what the library learns about the
// device at start-up.
#ifndef SENSOR_SYSCONFIG_H
#define SENSOR_SYSCONFIG_H

#include <stdint.h>

#include "SensorApi.h"
#include "SensorTypes.h"

#define DEVICE_TYPE_CAMERA 1
#define DEVICE_TYPE_DOME 4
#define DEVICE_TYPE_LPR 8
#define DEVICE_TYPE_FISHEYE 9

struct ModuleConfig {
    int32_t nModuleId;
    char szReserved1[32];
    char szReserved2[10];
    char szParameters[256];
    char szDetail[512];
};

struct UIFileInfo {
    int32_t nLanguageId;
    char szLabel[32];
    char* szLanguageFile;
    char* szCommonFile;
};

struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum;
    u32 nUIFileSum;
    UIFileInfo* pstUIFile;
    char* szUIStyle;
    int32_t nDeviceType;
};

// Upper bound taken for "max_scheme": more schemes than this are refused.
#define SNS_MAX_SCHEME_SUM 64

extern SNS_API SysConfig g_stSysConf;

#endif
