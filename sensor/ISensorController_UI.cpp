// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

std::string ISensorController::getUIStyleFile() { return std::string(); }
std::string ISensorController::getUICommonFile(int) { return std::string(); }
std::string ISensorController::getUILanguageFile(int) { return std::string(); }
