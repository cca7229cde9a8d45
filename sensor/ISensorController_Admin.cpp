// The host's administration of schemes: the active scheme, whether the
// sensor thread may switch by itself, and storing the active scheme.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "ISensorController.h"
#include "MaroviTime.h"
#include "SchemeFile.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorTable.h"
#include "SysConfigFields.h"
#include "sensor.h"

namespace {

const u32 kDayEnd = 2400;

// Waits, in 500 ms steps, while a whole table is being applied (a reset,
// a reset to the last stored values or a switch on the sensor thread),
// then takes the table lock. A switch sets and clears its flag only under
// that lock, so the flags are tested again once it is held: a switch that
// began in between has ended by then.
std::unique_lock<std::recursive_mutex> lockAfterTableApplication(std::recursive_mutex& objTableMutex,
                                                                 const std::atomic<u32>& nFlags) {
    for (;;) {
        while (nFlags.load() & SNS_TABLE_APPLY_MASK) {
            MaroviTime::wait(MaroviTime(0, 500000));
        }
        std::unique_lock<std::recursive_mutex> lock(objTableMutex);
        if (!(nFlags.load() & SNS_TABLE_APPLY_MASK)) return lock;
    }
}

}  // namespace

bool ISensorController::setParamScheme(int p_nScheme) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    bool bInRange = p_nScheme >= 0 && (u32)p_nScheme <= sysConfSchemeSum();
    if (!bInRange) {
        SNS_ASSERT_TEXT(bInRange, "p_nScheme >= 0 && (u32)p_nScheme <= g_stSysConf.nSchemeSum", "p_nScheme(%d)\n",
                        p_nScheme);
        return false;
    }
    std::unique_lock<std::recursive_mutex> lock = lockAfterTableApplication(m_objTableMutex, m_nFlags);
    // Before init and after uinit there are no tables to switch to.
    if (!SNS_CHECK(NULL != m_ppUserKeyVal, "p_nScheme(%d)\n", p_nScheme)) return false;
    return SNS_SUCCESS == switch_to(p_nScheme, false);
}

bool ISensorController::getParamScheme(int& p_nScheme) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    p_nScheme = m_nCurScheme.load();
    return true;
}

bool ISensorController::setParamMode(int p_nMode) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    SNS_ASSERT(0 == p_nMode || 1 == p_nMode, "p_nMode(%d)\n", p_nMode);
    // Stored under the table lock, where the pass tests it before it switches.
    std::unique_lock<std::recursive_mutex> lock = lockAfterTableApplication(m_objTableMutex, m_nFlags);
    m_nParamMode = p_nMode;
    return true;
}

bool ISensorController::getParamMode(int& p_nMode) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    p_nMode = m_nParamMode.load();
    return true;
}

int ISensorController::paramCheck() {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    // A table without the five window entries holds no valid window.
    if (!isRowValid(static_cast<u32>(m_nCurScheme.load())) || m_nKeyValSum < POS_WINDOW_SIZE) {
        SNS_DBG("failed!!!! m_nCurScheme(%d) m_nKeyValSum(%u)\n", m_nCurScheme.load(), m_nKeyValSum);
        return SNS_WINDOW_ORDER_BAD;
    }
    const KeyVal* T = m_ppUserKeyVal[m_nCurScheme];
    // Hours and minutes are taken unsigned, so a negative one is far past
    // the day; the sum is formed in 64 bits so that no large hour wraps
    // back into the day either.
    // The traces show the times as compared, unwrapped.
    uint64_t nStart = windowTime(T[POS_START_HOUR].value, T[POS_START_MIN].value);
    u32 nParamSchemeStartTime = static_cast<u32>(nStart);
    if (nStart > kDayEnd) {
        SNS_DBG("failed!!!! nParamSchemeStartTime(%llu)\n", static_cast<unsigned long long>(nStart));
        return SNS_WINDOW_START_BAD;
    }
    uint64_t nEnd = windowTime(T[POS_END_HOUR].value, T[POS_END_MIN].value);
    u32 nParamSchemeEndTime = static_cast<u32>(nEnd);
    if (nEnd > kDayEnd) {
        SNS_DBG("failed!!!! nParamSchemeEndTime(%llu)\n", static_cast<unsigned long long>(nEnd));
        return SNS_WINDOW_END_BAD;
    }
    if (nParamSchemeStartTime < nParamSchemeEndTime) return SNS_SUCCESS;
    SNS_DBG("failed!!!! nParamSchemeStartTime(%d) nParamSchemeEndTime(%d)\n", nParamSchemeStartTime,
            nParamSchemeEndTime);
    return SNS_WINDOW_ORDER_BAD;
}

int ISensorController::flush() {
    // The host mutex orders the flushes; the table lock is held only while
    // the active table is copied, so that no switch and no reader waits
    // for the flash.
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return -1;
    std::vector<KeyVal> vecTable;
    u32 nKeyValSum = 0;
    char szFileName[SNS_SCHEME_PATH_MAX];
    {
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        // The factory row has no file; before init and after uinit there is
        // nothing to store either, which is no failure.
        int nCurScheme = m_nCurScheme.load();
        if (NULL == m_ppUserKeyVal || static_cast<u32>(nCurScheme) >= g_stSysConf.nSchemeSum) return SNS_SUCCESS;
        int nRet = paramCheck();
        if (SNS_SUCCESS != nRet) return nRet;
        snsSchemeFilePath(nCurScheme, szFileName);
        // One entry more: an empty table is still written from a buffer.
        nKeyValSum = m_nKeyValSum;
        vecTable.resize(nKeyValSum + 1);
        std::copy(m_ppUserKeyVal[nCurScheme], m_ppUserKeyVal[nCurScheme] + nKeyValSum, vecTable.begin());
    }
    return keyValToFile(szFileName, vecTable.data(), nKeyValSum);
}
