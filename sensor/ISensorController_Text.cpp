// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

int ISensorController::setParameters(const std::string&, bool) { return 0; }
bool ISensorController::getParameters(const std::string&, std::string&) { return false; }
bool ISensorController::getAllParameters(std::string&) { return true; }
bool ISensorController::parseSensorParameter(const std::string&, std::vector<std::string>&) { return false; }
int ISensorController::SensorCheck(std::string&) { return 0; }
