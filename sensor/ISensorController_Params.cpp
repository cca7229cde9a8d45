// Parameter application with the newest-value cache: the current scheme's
// row holds what the image-algorithm library was last given, but for the
// keys marked as held otherwise there (SensorPipeline.h).
#include <string.h>

#include "ISensorController.h"
#include "SensorPipeline.h"
#include "SensorReport.h"
#include "SensorTable.h"
#include "ia_ioctrl.h"

namespace {

bool isSchemeKey(u32 key) { return key >= KEY_SCHEME_ENABLE && key <= KEY_SCHEME_END_MIN; }

bool isReportedFailure(int nRet) { return nRet == -1 || nRet == -4 || nRet == -5; }

// Minus the key of the record that failed, computed without overflow for
// keys above INT_MAX; key 0 gives -1, as 0 would read as success.
int failedKeyResult(u32 key) { return key == 0 ? -1 : static_cast<int>(0u - key); }

// Handlers that send the command with the entry's own 32-bit value.
bool sendsValueWord(SnsHandler handler) {
    return handler == &ISensorController::doIaCmd || handler == &ISensorController::doIaCmd_User;
}

// The entry a key outside the map is sent with: its own number as the
// command, through doIaCmd.
const keycmd* unknownKeyEntry(u32 key, keycmd& entry) {
    memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.key = key;
    entry.ia_cmd = key;
    entry.handler = &ISensorController::doIaCmd;
    strcpy(entry.key_name, "unknow key");
    strcpy(entry.handler_name, "ISensorController::doIaCmd");
    return &entry;
}

}  // namespace

int ISensorController::setParameters(KeyVal* p_pKeyval, u32 p_nNum, bool p_bCache) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    // Before init and after uinit there is no map to route through.
    if (p_nNum > 0 && !SNS_CHECK(NULL != p_pKeyval && NULL != m_pKeyCmdMap, "p_nNum(%u)\n", p_nNum)) {
        return p_pKeyval == nullptr ? -1 : failedKeyResult(p_pKeyval[0].key);
    }
    for (u32 i = 0; i < p_nNum; ++i) {
        if (p_bCache && isKeyValNewest(p_pKeyval[i])) {
            SNS_TRACE(0, "ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), "
                         "m_nCurScheme(%d)!!!\n",
                      p_pKeyval[i].key, static_cast<u32>(p_pKeyval[i].value),
                      (m_nFlags.load() & switching_flag) ? 1 : 0, m_nLastScheme.load(), m_nCurScheme.load());
            continue;
        }
        if (!isSchemeKey(p_pKeyval[i].key)) {
            // The map's own entry, not a copy; a key outside the map goes
            // out as its own command.
            const keycmd* pEntry = keyCmdEntry(m_pKeyCmdMap, p_pKeyval[i].key);
            keycmd stUnknown;
            if (!SNS_CHECK_TEXT(nullptr != pEntry,
                                "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)",
                                "p_pKeyval[%u].key(%u)", i, p_pKeyval[i].key)) {
                SNS_TRACE(32, "not find (%d) \n", p_pKeyval[i].key);
                pEntry = unknownKeyEntry(p_pKeyval[i].key, stUnknown);
            }
            const keycmd& stKeyCmd = *pEntry;
            SNS_TRACE(31, "====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n",
                      stKeyCmd.key_name, p_pKeyval[i].key, p_pKeyval[i].value, stKeyCmd.handler_name, stKeyCmd.ia_cmd);
            // A record command would read and write its whole record
            // through the 32-bit value.
            if (sendsValueWord(stKeyCmd.handler) &&
                !SNS_CHECK_TEXT(0 == ia_record_size(stKeyCmd.ia_cmd), "0 == ia_record_size(stKeyCmdTmp.ia_cmd)",
                                "key(%u) ia_cmd(%u) takes a %u-byte record\n", p_pKeyval[i].key, stKeyCmd.ia_cmd,
                                ia_record_size(stKeyCmd.ia_cmd))) {
                return failedKeyResult(stKeyCmd.key);
            }
            int nRet = SNS_SUCCESS;
            // Cleared before the value goes, so that a lens operation that
            // changes the key meanwhile leaves its mark. A value sent
            // without the cache is not taken for the table's.
            if (p_bCache) snsClearUnapplied(m_anUnapplied, p_pKeyval[i].key);
            if (stKeyCmd.handler != nullptr) {
                nRet = (this->*stKeyCmd.handler)(stKeyCmd.ia_cmd, IA_CMD_OPT_SET, &p_pKeyval[i].value);
            }
            // A step or a mode moves other keys too.
            snsMarkChangedBy(m_anUnapplied, stKeyCmd.ia_cmd, p_pKeyval[i].value, p_pKeyval[i].key);
            // The factory row records nothing: a value applied on it that
            // is not the row's own is what the library holds instead.
            u32 nRowValue = 0;
            if (nRet == SNS_SUCCESS && p_bCache && static_cast<u32>(m_nCurScheme.load()) == g_stSysConf.nSchemeSum &&
                (-1 == getKeyValFromCache(g_stSysConf.nSchemeSum, p_pKeyval[i].key, nRowValue) ||
                 static_cast<int32_t>(nRowValue) != p_pKeyval[i].value)) {
                snsMarkUnapplied(m_anUnapplied, p_pKeyval[i].key);
            }
            if (nRet != SNS_SUCCESS) {
                if (isReportedFailure(nRet)) {
                    SNS_ERR("set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmd.key_name,
                            p_pKeyval[i].key, p_pKeyval[i].value, stKeyCmd.handler_name, stKeyCmd.ia_cmd, nRet);
                }
                return failedKeyResult(stKeyCmd.key);
            }
        }
        if (p_bCache) {
            int nCurScheme = m_nCurScheme.load();
            if (-1 == setKeyValToCache(static_cast<u32>(nCurScheme), p_pKeyval[i].key,
                                       static_cast<u32>(p_pKeyval[i].value), false)) {
                SNS_DBG("SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  "
                        "maybe jixin\n",
                        nCurScheme, i, p_pKeyval[i].key, i, p_pKeyval[i].value);
            }
        }
    }
    return SNS_SUCCESS;
}

int ISensorController::setParameter(int key, int value, bool p_bCache) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return failedKeyResult(static_cast<u32>(key));
    SNS_DBG("p_Parameters22222222222(%d, %d)\n", key, value);
    KeyVal stKeyVal = {static_cast<u32>(key), value};
    return setParameters(&stKeyVal, 1, p_bCache);
}

bool ISensorController::getParameter(int p_nKey, int& p_nVal) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    SNS_DBG("p_nKey(%d)\n", p_nKey);
    {
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        // Before init and after uinit there is neither a table nor a configured
        // library to read from.
        if (!SNS_CHECK(NULL != m_ppUserKeyVal, "get key(%d) before init", p_nKey)) return false;
        u32 nVal = 0;
        if (-1 != getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), static_cast<u32>(p_nKey), nVal)) {
            p_nVal = static_cast<int>(nVal);
            return true;
        }
    }
    // A record command would write its whole record into the value.
    if (!SNS_CHECK(0 == ia_record_size(static_cast<u32>(p_nKey)), "get key(%d) takes a %u-byte record\n", p_nKey,
                   ia_record_size(static_cast<u32>(p_nKey)))) {
        return false;
    }
    return SNS_CHECK(SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal), "get key(%d) val from 2a err",
                     p_nKey);
}

bool ISensorController::getMirrorValue(int& value) { return getParameter(KEY_MIRROR, value); }

int ISensorController::setKeyValToCache(u32 row, u32 key, u32 value, bool bAnyRow) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    if (!bAnyRow && row >= g_stSysConf.nSchemeSum) return -2;
    if (!isRowValid(row)) return -1;
    int nPos = findKeyIndex(m_ppUserKeyVal[row], m_nKeyValSum, key);
    if (-1 != nPos) m_ppUserKeyVal[row][nPos].value = static_cast<int32_t>(value);
    return nPos;
}

int ISensorController::getKeyValFromCache(u32 row, u32 key, u32& value) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    if (row > g_stSysConf.nSchemeSum) {
        SNS_TRACE(0, "can not find val, invalid sheme(%d) \n", static_cast<int>(row));
        return -1;
    }
    if (!isRowValid(row)) return -1;
    int nPos = findKeyIndex(m_ppUserKeyVal[row], m_nKeyValSum, key);
    if (-1 != nPos) value = static_cast<u32>(m_ppUserKeyVal[row][nPos].value);
    return nPos;
}

bool ISensorController::isKeyValNewest(const KeyVal& stKeyVal) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    int nRow = (m_nFlags.load() & switching_flag) ? m_nLastScheme.load() : m_nCurScheme.load();
    u32 nVal = 0xFFFFFFFFu;
    if (-1 == getKeyValFromCache(static_cast<u32>(nRow), stKeyVal.key, nVal)) return false;
    return static_cast<u32>(stKeyVal.value) == nVal && !snsIsUnapplied(m_anUnapplied, stKeyVal.key);
}
