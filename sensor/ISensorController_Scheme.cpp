// The sensor thread's pass and the scheme switches: once a second the
// scheme whose daily window holds the present time (or, on licence-plate
// cameras outside every window, the day/night state) becomes current.
#include <string.h>

#include <mutex>

#include "ISensorController.h"
#include "MVDeviceTime.h"
#include "MaroviTime.h"
#include "SensorReport.h"
#include "SensorTable.h"

int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule) {
    MVDateTime stNow = MVDeviceTime::getCurrentTime();
    u32 nNow = static_cast<u32>(stNow.hour) * 100 + stNow.minute;
    nSchedule = 0;
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    // Tables shorter than the window hold no window at all.
    if (m_ppUserKeyVal != nullptr && m_nKeyValSum >= POS_WINDOW_SIZE) {
        for (u32 i = 0; i < g_stSysConf.nSchemeSum; ++i) {
            const KeyVal* T = m_ppUserKeyVal[i];
            uint64_t nStart = windowTime(T[POS_START_HOUR].value, T[POS_START_MIN].value);
            uint64_t nEnd = windowTime(T[POS_END_HOUR].value, T[POS_END_MIN].value);
            if (T[POS_ENABLE].value != 0 && nStart <= nNow && nNow < nEnd) {
                nScheme = static_cast<int>(i);
                nSchedule = 1;
                return SNS_SUCCESS;
            }
        }
    }
    nScheme = 0;
    return SNS_SUCCESS;
}

int ISensorController::sensorThread() {
    if (!(m_nFlags.load() & reset_flag)) {
        MaroviTime::wait(MaroviTime(1, 0));
        // uinit (or the destructor) stops the thread after its wait: the
        // tables are going away, so no switch.
        if (m_nFlags.load() & uinit_flag) return 0;
    }
    if (m_nParamMode.load() == 0) return 0;

    // The switch's notifications reach the video module only once the
    // table lock is released, so that no host call waits on the table lock
    // while the module waits on a lock of the host: declared before the
    // lock, the deferral ends after it.
    struct NoteDeferral {
        explicit NoteDeferral(ISensorController& c) : m_c(c) { m_c.beginNoteDeferral(); }
        ~NoteDeferral() { m_c.deliverDeferredNotes(); }
        ISensorController& m_c;
    } objNotes(*this);
    // The decision and the switch form one step against every other table
    // access; the flags and the mode are tested under the same lock.
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    if (m_ppUserKeyVal == nullptr) return 0;

    int nScheme = 0;
    int nSchedule = 0;
    judgeCurScheme(nScheme, nSchedule);

    if (m_bLprMode) {
        if (nSchedule == 0) {
            // The day/night choice needs user scheme 0 (and scheme 1 or the
            // factory row); without any user scheme there is nothing to choose.
            if (g_stSysConf.nSchemeSum == 0) return 0;
            int nDNMode = 0;
            getDNMode(nDNMode);
            nScheme = (nDNMode != 0) ? 1 : 0;
            if (m_nLastSchedule.load() == 0 && nScheme == m_nCurScheme.load()) return 0;
            if (!mayAutoSwitch()) return 0;
            LPR_switch_to(nScheme);
            m_nLastSchedule = 0;
            return 0;
        }
        if (m_nLastSchedule.load() == 1 && nScheme == m_nCurScheme.load()) return 0;
        if (!mayAutoSwitch()) return 0;
        SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
        if (m_nLastSchedule.load() == 1) {
            switch_to(nScheme);
        } else {
            switch_to(nScheme, true);
        }
        m_nLastSchedule = 1;
        return 0;
    }

    if (nScheme == m_nCurScheme.load()) return 0;
    if (!mayAutoSwitch()) return 0;
    SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
    switch_to(nScheme);
    return 0;
}

bool ISensorController::mayAutoSwitch() const {
    return !(m_nFlags.load() & SNS_TABLE_APPLY_MASK) && m_nParamMode.load() != 0;
}

int ISensorController::switch_to(int p_nScheme, bool p_bForce) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    SNS_DBG("switch_to(): %d -> %d\n", m_nCurScheme.load(), p_nScheme);
    if (!SNS_CHECK(isRowValid(static_cast<u32>(p_nScheme)), "p_nScheme(%d) nSchemeSum(%u)\n", p_nScheme,
                   g_stSysConf.nSchemeSum)) {
        return SNS_SUCCESS;
    }
    m_nFlags.fetch_or(switching_flag);
    m_nLastScheme = m_nCurScheme.load();
    m_nCurScheme = p_nScheme;
    if (p_bForce) {
        setParameters(m_ppUserKeyVal[p_nScheme], m_nKeyValSum, false);
    } else {
        SNS_ASSERT(SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true),
                   "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme.load(), m_nKeyValSum);
    }
    m_nFlags.fetch_and(~static_cast<u32>(switching_flag));
    return SNS_SUCCESS;
}

int ISensorController::LPR_switch_to(int nScheme) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    if (!SNS_CHECK(isRowValid(static_cast<u32>(nScheme)) && NULL != m_pLprKeyVal, "nScheme(%d) nSchemeSum(%u)\n",
                   nScheme, g_stSysConf.nSchemeSum)) {
        return 0;
    }
    m_nFlags.fetch_or(switching_flag);
    m_nLastScheme = m_nCurScheme.load();
    m_nCurScheme = nScheme;
    // The scratch table holds at most SNS_MAX_KEYVAL_NUM entries.
    u32 nNum = m_nKeyValSum < SNS_MAX_KEYVAL_NUM ? m_nKeyValSum : SNS_MAX_KEYVAL_NUM;
    memcpy(static_cast<void*>(m_pLprKeyVal), m_ppUserKeyVal[nScheme], sizeof(KeyVal) * nNum);
    int nPos = findKeyIndex(m_pLprKeyVal, nNum, KEY_DN_MODE);
    if (-1 != nPos) m_pLprKeyVal[nPos].value = 0;
    setParameters(m_pLprKeyVal, nNum, false);
    m_nFlags.fetch_and(~static_cast<u32>(switching_flag));
    return 0;
}
