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

namespace {

// Attempts of one pass to announce a WDR change and make its switch before
// a host's notification comes in between; the next pass tries again.
const int kAnnounceTries = 3;

}  // namespace

int ISensorController::sensorThread() {
    if (!(m_nFlags.load() & reset_flag)) {
        MaroviTime::wait(MaroviTime(1, 0));
    }
    // From here uinit (or the destructor) waits for a pass of the sensor
    // thread; one that gets here after it has set its flag ends at once:
    // the tables are going away.
    onSensorThread(true);
    if (m_nFlags.load() & uinit_flag) return 0;
    if (m_nParamMode.load() == 0) return 0;

    SwitchPlan plan;
    {
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        plan = planSwitch(false, 0);
    }
    int nDNMode = 0;
    if (plan.bNeedDN) {
        getDNMode(nDNMode);
    }

    // The switch's notifications reach the video module only once the
    // table lock is released, so that no host call waits on the table lock
    // while the module waits on a lock of the host. init's own pass does
    // the same.
    for (int nTry = 0; nTry < kAnnounceTries; ++nTry) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
            plan = planSwitch(true, nDNMode);
        }
        if (plan.kind == SwitchPlan::None) return 0;
        if (plan.kind == SwitchPlan::Cached || plan.kind == SwitchPlan::Forced) {
            SNS_DBG("SCHEME: auto switch_to(%d)\n", plan.nScheme);
        }
        bool bDone = false;
        // Given up by uinit: nothing of the controller is touched any more.
        if (!trySwitch(plan, nDNMode, bDone)) return 0;
        if (bDone) return 0;
    }
    return 0;
}

// A WDR change is announced before the table lock is taken, so that the
// module hears of it before the library gets the new mode; the switch then
// checks under the lock that it is still the one announced and that no
// host notification began in between.
bool ISensorController::trySwitch(const SwitchPlan& plan, int nDNMode, bool& bDone) {
    int nAnnounced = SNS_SUCCESS;
    unsigned long nOtherNotes = 0;
    if (plan.bWdr) {
        bool bGone = false;
        nAnnounced = announceWdrChange(plan.nWdr, nOtherNotes, bGone);
        if (bGone) return false;
    }
    beginNoteDeferral();
    SwitchPlan now;
    bool bSame = false;
    {
        // The decision and the switch form one step against every other
        // table access; the flags and the mode are tested under the same lock.
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        now = planSwitch(true, nDNMode);
        bSame = now.sameSwitch(plan) && (!plan.bWdr || nOtherNotes == otherNotes());
        if (bSame) {
            m_stWdrAnnounced = {plan.bWdr, plan.nWdr, nAnnounced};
            makeSwitch(plan);
        }
        // An announced mode that the switch did not send is taken back
        // with the one the library holds, and the change closed all the same.
        bool bUnsent = plan.bWdr && (!bSame || m_stWdrAnnounced.bValid);
        m_stWdrAnnounced.bValid = false;
        if (bUnsent) {
            int nHeld = 0;
            if (getWDR(nHeld)) notifyToVideo(KEY_WDR_MODE, nHeld);
            notifyToVideo(KEY_WDR_CHANGE_STATE, 1);
        }
    }
    if (!deliverDeferredNotes()) return false;
    bDone = bSame || now.kind == SwitchPlan::None;
    return true;
}

ISensorController::SwitchPlan ISensorController::planSwitch(bool bHaveDN, int nDNMode) {
    SwitchPlan plan = {SwitchPlan::None, 0, false, false, 0};
    if (m_ppUserKeyVal == nullptr) return plan;
    int nScheme = 0;
    int nSchedule = 0;
    judgeCurScheme(nScheme, nSchedule);
    int nCur = m_nCurScheme.load();
    SwitchPlan::Kind kind = SwitchPlan::Cached;
    if (m_bLprMode) {
        if (nSchedule == 0) {
            // The day/night choice needs user scheme 0 (and scheme 1 or the
            // factory row); without any user scheme there is nothing to choose.
            if (g_stSysConf.nSchemeSum == 0) return plan;
            if (!bHaveDN) {
                plan.bNeedDN = true;
                return plan;
            }
            nScheme = (nDNMode != 0) ? 1 : 0;
            if (m_nLastSchedule.load() == 0 && nScheme == nCur) return plan;
            kind = SwitchPlan::DayNight;
        } else {
            if (m_nLastSchedule.load() == 1 && nScheme == nCur) return plan;
            kind = m_nLastSchedule.load() == 1 ? SwitchPlan::Cached : SwitchPlan::Forced;
        }
    } else if (nScheme == nCur) {
        return plan;
    }
    if (!mayAutoSwitch() || !isRowValid(static_cast<u32>(nScheme))) return plan;
    plan.kind = kind;
    plan.nScheme = nScheme;
    // The WDR mode the switch sends: every key of a forced or day/night
    // switch, one that differs from the current row's for a cached one.
    if (!getshowWDRFalg()) return plan;
    int nPos = findKeyIndex(m_ppUserKeyVal[nScheme], m_nKeyValSum, KEY_WDR_MODE);
    if (-1 == nPos) return plan;
    plan.nWdr = m_ppUserKeyVal[nScheme][nPos].value;
    plan.bWdr = true;
    if (kind == SwitchPlan::Cached && isRowValid(static_cast<u32>(nCur))) {
        int nCurPos = findKeyIndex(m_ppUserKeyVal[nCur], m_nKeyValSum, KEY_WDR_MODE);
        if (-1 != nCurPos && m_ppUserKeyVal[nCur][nCurPos].value == plan.nWdr) plan.bWdr = false;
    }
    return plan;
}

void ISensorController::makeSwitch(const SwitchPlan& plan) {
    switch (plan.kind) {
    case SwitchPlan::None: return;
    case SwitchPlan::DayNight:
        LPR_switch_to(plan.nScheme);
        m_nLastSchedule = 0;
        return;
    case SwitchPlan::Cached:
    case SwitchPlan::Forced:
        switch_to(plan.nScheme, plan.kind == SwitchPlan::Forced);
        if (m_bLprMode) m_nLastSchedule = 1;
        return;
    }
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
