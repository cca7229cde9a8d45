// Mirror and Beaway handlers. While Beaway is on, mirror values 1 and 2
// trade places on the way out; the tables keep the user's own mirror.
#include "ISensorController.h"
#include "SensorReport.h"

namespace {

u32 effectiveMirror(u32 nMirror, u32 nBeaway) {
    if (nBeaway == 0) return nMirror;
    if (nMirror == 1) return 2;
    if (nMirror == 2) return 1;
    return nMirror;
}

}  // namespace

int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    u32 nBeaway = 0;
    u32 nMirror = *static_cast<u32*>(p_pVal);
    const u32 nUserMirror = nMirror;
    // Partner from the scheme being applied; stays 0 when it has none.
    getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_BEAWAY, nBeaway);
    nMirror = effectiveMirror(nMirror, nBeaway);
    SNS_DBG("nMirror(%u --> %u), nBeaway:%u\n", nUserMirror, nMirror, nBeaway);
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(p_nKey, nMirror));
    return doIaCmd(p_nKey, p_nDir, &nMirror);
}

int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    u32 nMirror = 0;
    u32 nBeaway = *static_cast<u32*>(p_pVal);
    getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_MIRROR, nMirror);
    if (nBeaway != 0) nMirror = effectiveMirror(nMirror, nBeaway);
    // The video module hears the effective mirror first, then Beaway; the
    // library holds its own mirror and gets only Beaway.
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror));
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway));
    return doIaCmd(p_nKey, p_nDir, &nBeaway);
}
