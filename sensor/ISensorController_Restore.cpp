// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

int ISensorController::restore(int) { return -1; }
bool ISensorController::restoreAeMode() { return false; }
bool ISensorController::resetToLastParameters() { return true; }
