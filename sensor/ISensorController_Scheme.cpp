// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

int ISensorController::sensorThread() { return 0; }
int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule) { nScheme = 0; nSchedule = 0; return SNS_SUCCESS; }
int ISensorController::switch_to(int, bool) { return SNS_SUCCESS; }
int ISensorController::LPR_switch_to(int) { return 0; }
