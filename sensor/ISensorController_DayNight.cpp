// Day/night threshold and schedule handlers: the library takes whole
// records, the tables keep one key per field.
#include <string.h>

#include "ISensorController.h"
#include "SensorReport.h"
#include "ia_ioctrl.h"

// Each handler turns one changed value into the full record for its command. It places the
// caller's value in the field its key names, fills the other fields from the current scheme's
// cached table, and passes the record on to doIaCmd under the original key and direction. The
// scheme number is read once per call, so the partners and the trace refer to the same scheme.
int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    // Zero-filled: a partner the scheme lacks is sent as 0.
    dn_thr_st stThr;
    memset(&stThr, 0, sizeof(stThr));
    const u32 nCurScheme = static_cast<u32>(m_nCurScheme.load());
    if (KEY_DTN_THR == p_nKey) {
        stThr.d2n_thr = *static_cast<u32*>(p_pVal);
        getKeyValFromCache(nCurScheme, KEY_NTD_THR, stThr.n2d_thr);
    } else {
        getKeyValFromCache(nCurScheme, KEY_DTN_THR, stThr.d2n_thr);
        stThr.n2d_thr = *static_cast<u32*>(p_pVal);
    }
    SNS_TRACE(0, "m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)\n", nCurScheme, stThr.d2n_thr,
              stThr.n2d_thr);
    int nRet = doIaCmd(p_nKey, p_nDir, &stThr);
    // Re-applying the last stored parameters: the stored threshold stands.
    if (m_nFlags.load() & reset_last_flag) return SNS_SUCCESS;
    return nRet;
}

int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    dn_time_st stTime;
    memset(&stTime, 0, sizeof(stTime));
    const u32 nCurScheme = static_cast<u32>(m_nCurScheme.load());
    const u32 arrKeys[4] = {KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M};
    u32* arrFields[4] = {&stTime.d2n_hour, &stTime.d2n_min, &stTime.n2d_hour, &stTime.n2d_min};
    // Index 3 is the fallback: a key that matches none of the first three is taken as KEY_NTD_M.
    int nOwn = 3;
    for (int i = 0; i < 3; ++i) {
        if (arrKeys[i] == p_nKey) nOwn = i;
    }
    *arrFields[nOwn] = *static_cast<u32*>(p_pVal);
    for (int i = 0; i < 4; ++i) {
        // The caller's own field is skipped, or the cached value would overwrite the new one. For
        // KEY_NTD_H, nOwn is 2 and entries 0, 1 and 3 are read.
        if (i != nOwn) getKeyValFromCache(nCurScheme, arrKeys[i], *arrFields[i]);
    }
    SNS_TRACE(0,
              "m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) dn_time_st.n2d_hour(%u) "
              "dn_time_st.n2d_min(%u) \n",
              nCurScheme, stTime.d2n_hour, stTime.d2n_min, stTime.n2d_hour, stTime.n2d_min);
    return doIaCmd(p_nKey, p_nDir, &stTime);
}
