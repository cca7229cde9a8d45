// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

bool ISensorController::setParamScheme(int) { return false; }
bool ISensorController::getParamScheme(int& p_nScheme) { p_nScheme = m_nCurScheme; return true; }
bool ISensorController::setParamMode(int) { return true; }
bool ISensorController::getParamMode(int& p_nMode) { p_nMode = m_nParamMode; return true; }
int ISensorController::paramCheck() { return SNS_SUCCESS; }
int ISensorController::flush() { return SNS_SUCCESS; }
