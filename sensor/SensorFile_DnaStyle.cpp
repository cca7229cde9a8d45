// Placeholder until this unit is written; replaced by its owner.
#include "SensorFile.h"

SNS_API int getDnaStyle(const char*, std::string& out) { out.clear(); return SNS_SUCCESS; }
SNS_API int doDnaStyle(TiXmlElement*, int, const ia_dynamic_params_attr_st*) { return SNS_SUCCESS; }
SNS_API int getDnaValbyCmdId(TiXmlElement*, int, int&) { return SNS_SUCCESS; }
SNS_API int getNodebyCmdId(TiXmlElement*, int, TiXmlElement*&) { return SNS_SUCCESS; }
SNS_API int ModifyNodebyCmdId(TiXmlElement*, int) { return SNS_SUCCESS; }
