// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal) { return doIaCmd(p_nKey, p_nDir, p_pVal); }
int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal) { return doIaCmd(p_nKey, p_nDir, p_pVal); }
