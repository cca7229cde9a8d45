// Taking back values the host changed without storing them: one key, the
// exposure and focus modes, or the whole active scheme as last flushed.
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "ISensorController.h"
#include "SchemeFile.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorTable.h"
#include "SysConfigFields.h"
#include "sensor.h"

int ISensorController::restore(int p_nKey) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return -1;
    SNS_DBG("p_nKey(%d)\n", p_nKey);
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    int nCurScheme = m_nCurScheme.load();
    // Before init and after uinit there is no active table.
    if (!SNS_CHECK(isRowValid(static_cast<u32>(nCurScheme)), "m_nCurScheme(%d) p_nKey(%d)\n", nCurScheme, p_nKey)) {
        return -1;
    }
    KeyVal* pTable = m_ppUserKeyVal[nCurScheme];
    int nPos = findKeyIndex(pTable, m_nKeyValSum, static_cast<u32>(p_nKey));
    if (!SNS_CHECK(-1 != nPos, "restore key(%d) failed! make sure it is sensor ui key \n", p_nKey)) return -1;
    // The table's own entry, as in any application: what a handler writes
    // back through its pointer lands in the table.
    return setParameters(&pTable[nPos], 1, false);
}

bool ISensorController::restoreAeMode() {
    if (SNS_SUCCESS != restore(KEY_EXPOSE_MODE)) return false;
    return SNS_SUCCESS == restore(KEY_AUTO_FOCUS_MODE);
}

bool ISensorController::resetToLastParameters() {
    SNS_DBG("\n");
    // With the factory row active there is no file to reload, and no need
    // to wait for the mutex; the count is read under its own lock.
    if (static_cast<u32>(m_nCurScheme.load()) >= sysConfSchemeSum()) return true;

    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    // What is used is read again under the locks, as a reset or a switch
    // may have changed it; held to the end, so no switch changes it meanwhile.
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    int nCurScheme = m_nCurScheme.load();
    if (static_cast<u32>(nCurScheme) >= g_stSysConf.nSchemeSum) return true;
    if (!SNS_CHECK(NULL != m_pstKeyValTmp && isRowValid(static_cast<u32>(nCurScheme)), "m_nCurScheme(%d)\n",
                   nCurScheme)) {
        return false;
    }

    char szFileName[SNS_SCHEME_PATH_MAX];
    snsSchemeFilePath(nCurScheme, szFileName);

    m_nFlags.fetch_or(reset_last_flag);
    // Only whole records that the file delivered are applied. The scratch
    // table starts as a copy of the active table, so an entry that a failed
    // read left unfilled equals the applied value and is skipped, instead of
    // sending what an earlier user left there.
    memcpy(static_cast<void*>(m_pstKeyValTmp), m_ppUserKeyVal[nCurScheme], sizeof(KeyVal) * m_nKeyValSum);

    // The reader reports a missing or short file itself.
    bool bWhole = (SNS_SUCCESS == keyValFromFile(szFileName, m_pstKeyValTmp, m_nKeyValSum));
    u32 nNum = bWhole ? m_nKeyValSum : keyValRecordsInFile(szFileName, m_nKeyValSum);

    int nRet = setParameters(m_pstKeyValTmp, nNum, true);
    m_nFlags.fetch_and(~static_cast<u32>(reset_last_flag));
    // A missing or short file restored the table only in part, or not at all.
    return bWhole && SNS_SUCCESS == nRet;
}
