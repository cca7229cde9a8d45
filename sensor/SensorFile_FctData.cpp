// Placeholder until this unit is written; replaced by its owner.
#include "SensorFile.h"

SNS_API int getFctData(char*, KeyVal*, u32* p_pnKeyValNum) { *p_pnKeyValNum = 0; return SNS_SUCCESS; }
SNS_API int style2KeyVal(TiXmlElement*, KeyVal*, u32*) { return SNS_SUCCESS; }
