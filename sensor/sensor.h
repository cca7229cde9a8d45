// System configuration: fills g_stSysConf from the module configuration,
// the machine information and the style documents.
#ifndef SENSOR_SENSOR_H
#define SENSOR_SENSOR_H

#include "ModuleConfigure.h"
#include "SensorApi.h"
#include "SysConfig.h"

SNS_API int initSysConf(const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf);
SNS_API void uinitSysConf(SysConfig* p_stSysConf);

#endif
