// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

bool ISensorController::init(const ModuleConfigure&) { return true; }
void ISensorController::uinit() {}
bool ISensorController::resetParameters() { return true; }
