// Placeholder until this unit is written; replaced by its owner.
#include "ISensorController.h"

SNS_API std::atomic<bool> g_bShowWDRFalg(true);
SNS_API bool getshowWDRFalg() { return g_bShowWDRFalg; }
SNS_API void setshowWDRFalg(bool bShow) { g_bShowWDRFalg = bShow; }
int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal) { return doIaCmd(p_nKey, p_nDir, p_pVal); }
int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal) { return doIaCmd(p_nKey, p_nDir, p_pVal); }
int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal) { return doIaCmd(p_nKey, p_nDir, p_pVal); }
int ISensorController::notifyToVideo(int, int) { return 0; }
void ISensorController::setVideoStreamModule(const VideoStreamModule* p) { m_pVideoStreamModule = p; }
void ISensorController::setShowWDRFalg(bool bShow) { setshowWDRFalg(bShow); }
