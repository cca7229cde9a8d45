// Placeholder until this unit is written; replaced by its owner.
#include "SensorKeyVal.h"

SNS_API int keyval_correct(KeyVal*, u32) { return SNS_SUCCESS; }
SNS_API void keyval_st2str(std::string&, KeyVal*, u32) {}
SNS_API void keyval_str2st(const std::string&, KeyVal*, u32* p_pnNum, u32) { *p_pnNum = 0; }
