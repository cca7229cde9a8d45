// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

int ISensorController::getSensorType() { return 0; }
int ISensorController::getSensorStatus() { return (m_nFlags & ready_flag) ? 1 : 0; }
bool ISensorController::focusFar() { return false; }
bool ISensorController::focusNear() { return false; }
bool ISensorController::irisUp() { return false; }
bool ISensorController::irisDown() { return false; }
bool ISensorController::zoomIn() { return false; }
bool ISensorController::zoomOut() { return false; }
bool ISensorController::getZoomValue(int&, int&) { return false; }
bool ISensorController::setZoomValue(int) { return false; }
bool ISensorController::setPTZRunState(int) { return false; }
bool ISensorController::setFocusValue(int) { return false; }
bool ISensorController::getFocusValue(int&) { return false; }
bool ISensorController::setFocusMode(int) { return false; }
bool ISensorController::getFocusMode(int&) { return false; }
bool ISensorController::getDNMode(int&) { return false; }
bool ISensorController::getAFStatistic(unsigned int&) { return false; }
bool ISensorController::getWDR(int&) { return false; }
bool ISensorController::getCmdExecStatus(int, int&) { return false; }
bool ISensorController::getCameraVerInf(std::string&) { return false; }
void ISensorController::printDebugMsg() {}
