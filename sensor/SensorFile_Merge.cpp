// Placeholder until this unit is written; replaced by its owner.
#include "SensorFile.h"

SNS_API int mergeStyle(ModuleConfig*, char**, char*) { return SNS_SUCCESS; }
SNS_API int updateStyleTab(TiXmlDocument*, const char*, const char*, const TiXmlElement*) { return SNS_SUCCESS; }
SNS_API int getDetailFieldToStr(const char*, const char*, char*) { return -1; }
SNS_API int getDetailFieldTou32(const char*, const char*, u32*) { return -1; }
SNS_API int DeleteNode(TiXmlElement*, TiXmlElement*) { return -1; }
