// Lens, PTZ and status operations: thin pass-throughs to the
// image-algorithm library that never touch the scheme tables. What they
// change in the library is marked as not held from the cache row, so that
// the next set of any value of those keys reaches the library.
#include <string.h>

#include "ISensorController.h"
#include "SensorKeyCmd.h"
#include "SensorPipeline.h"
#include "SensorReport.h"
#include "SysConfigFields.h"
#include "ia_ioctrl.h"
#include "sensor.h"

namespace {

// Zoom motor positions of the ratios 1x to 16x.
const u32 kZoomPositions[16] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                                30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
const u32 kZoomPositionNum = sizeof(kZoomPositions) / sizeof(kZoomPositions[0]);

const u32 kVersionTextSize = IA_VERSION_TEXT_SIZE;

// The iris steps are sent as the commands of KEY_IRIS_UP and KEY_IRIS_DOWN.
constexpr u32 kIrisUpCmd = snsKeyCmd(KEY_IRIS_UP);
constexpr u32 kIrisDownCmd = snsKeyCmd(KEY_IRIS_DOWN);

// Zoom ratio in thousandths for a motor position; positions outside the
// table give its end ratios.
int zoomRatio(u32 p) {
    if (p <= kZoomPositions[0]) return 1000;
    for (u32 k = 1; k < kZoomPositionNum; ++k) {
        if (kZoomPositions[k - 1] < p && p <= kZoomPositions[k]) {
            u32 nSpan = kZoomPositions[k] - kZoomPositions[k - 1];
            return static_cast<int>(1000 * (k + 1) - ((kZoomPositions[k] - p) * 1000) / nSpan);
        }
    }
    return static_cast<int>(1000 * kZoomPositionNum);
}

}  // namespace

// Sends one value with the set option. The value is a copy: what the
// library might write back is not handed to the host. The keys the command
// changes are marked once it has returned, refused or not (a refusal may
// have come half way).
bool ISensorController::lensSet(u32 cmd, int value) {
    bool bOk = SNS_SUCCESS == doIaCmd(cmd, IA_CMD_OPT_SET, &value);
    // A mode or a position is the key of its own command.
    if (!snsMarkChangedBy(m_anUnapplied, cmd, value, 0)) snsMarkUnapplied(m_anUnapplied, cmd);
    return bOk;
}

// Puts the pipeline into the mode a move needs, then makes one step; a
// refused mode makes no step.
bool ISensorController::lensModeThenStep(u32 modeCmd, int mode, u32 stepCmd) {
    return lensSet(modeCmd, mode) && lensSet(stepCmd, 1);
}

// Under the lock of the configuration, which init publishes whole.
int ISensorController::getSensorType() { return sysConfModuleId(); }

int ISensorController::getSensorStatus() { return (m_nFlags.load() & ready_flag) ? 1 : 0; }

bool ISensorController::focusFar() { return lensModeThenStep(KEY_AUTO_FOCUS_MODE, 1, KEY_FOCUS_FAR); }

bool ISensorController::focusNear() { return lensModeThenStep(KEY_AUTO_FOCUS_MODE, 1, KEY_FOCUS_NEAR); }

bool ISensorController::irisUp() { return lensModeThenStep(KEY_EXPOSE_MODE, 3, kIrisUpCmd); }

bool ISensorController::irisDown() { return lensModeThenStep(KEY_EXPOSE_MODE, 3, kIrisDownCmd); }

bool ISensorController::zoomIn() { return lensSet(KEY_ZOOM_IN, 1); }

bool ISensorController::zoomOut() { return lensSet(KEY_ZOOM_OUT, 1); }

bool ISensorController::getZoomValue(int& position, int& ratio) {
    if (SNS_SUCCESS != doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_GET, &position)) return false;
    ratio = zoomRatio(static_cast<u32>(position));
    return true;
}

bool ISensorController::setZoomValue(int position) { return lensSet(KEY_MZ_POSITION, position); }

bool ISensorController::setPTZRunState(int state) { return lensSet(IA_CMD_PTZ_RUN_STATE, state); }

bool ISensorController::setFocusValue(int position) { return lensSet(KEY_MF_POSITION, position); }

bool ISensorController::getFocusValue(int& position) {
    return SNS_SUCCESS == doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_GET, &position);
}

bool ISensorController::setFocusMode(int mode) { return lensSet(KEY_AUTO_FOCUS_MODE, mode); }

bool ISensorController::getFocusMode(int& mode) {
    return SNS_SUCCESS == doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_GET, &mode);
}

bool ISensorController::getDNMode(int& state) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &state);
}

bool ISensorController::getAFStatistic(unsigned int& statistic) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_AF_STATISTIC, IA_CMD_OPT_GET, &statistic);
}

bool ISensorController::getWDR(int& mode) { return SNS_SUCCESS == doIaCmd(KEY_WDR_MODE, IA_CMD_OPT_GET, &mode); }

bool ISensorController::getCmdExecStatus(int cmd, int& status) {
    if (SNS_SUCCESS != doIaCmd(static_cast<u32>(cmd), IA_CMD_OPT_GET_EXEC_STATUS, &status)) return false;
    SNS_DBG("=================  get exec status cmd(0x%x)       value(%d)   ======================\n",
            static_cast<u32>(cmd), status);
    return true;
}

bool ISensorController::getCameraVerInf(std::string& text) {
    // Word-aligned: the dispatcher's traces read the first word.
    union {
        char szText[kVersionTextSize];
        int32_t nWord;
    } uBuf;
    memset(&uBuf, 0, sizeof(uBuf));
    if (SNS_SUCCESS != doIaCmd(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, uBuf.szText)) return false;
    text.assign(uBuf.szText, strnlen(uBuf.szText, kVersionTextSize));
    return true;
}

void ISensorController::printDebugMsg() {}
