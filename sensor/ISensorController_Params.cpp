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

// Where a row holds each key first. For a whole table an index over the
// row's positions (one pass over the row instead of a search per key); a
// key listed twice keeps its first position. For a few records a search.
class RowKeys {
public:
    RowKeys(const KeyVal* p_pRow, u32 p_nNum, bool bIndexed)
        : m_pRow(p_pRow), m_nNum(p_nNum), m_bIndexed(bIndexed && p_pRow != nullptr && p_nNum <= SNS_MAX_KEYVAL_NUM) {
        if (!m_bIndexed) return;
        memset(m_aPos, SNS_KEY_SLOT_EMPTY, sizeof(m_aPos));
        for (u32 i = 0; i < p_nNum; ++i) {
            u32 h = slotOf(p_pRow[i].key);
            if (m_aPos[h] == SNS_KEY_SLOT_EMPTY) m_aPos[h] = static_cast<uint8_t>(i);
        }
    }
    RowKeys(const RowKeys&) = delete;
    RowKeys& operator=(const RowKeys&) = delete;

    // The position of the key's first entry, -1 when the row has none.
    int find(u32 key) const {
        if (m_pRow == nullptr) return -1;
        if (!m_bIndexed) return findKeyIndex(m_pRow, m_nNum, key);
        uint8_t nPos = m_aPos[slotOf(key)];
        return nPos == SNS_KEY_SLOT_EMPTY ? -1 : nPos;
    }

private:
    // The slot that holds the key, or the empty one where it would go.
    u32 slotOf(u32 key) const {
        u32 h = snsKeySlot(key);
        while (m_aPos[h] != SNS_KEY_SLOT_EMPTY && m_pRow[m_aPos[h]].key != key) h = (h + 1) % SNS_KEY_SLOT_NUM;
        return h;
    }

    const KeyVal* m_pRow;
    u32 m_nNum;
    bool m_bIndexed;
    uint8_t m_aPos[SNS_KEY_SLOT_NUM];
};

// From this many records on a row is indexed rather than searched.
const u32 kIndexedFrom = 8;

}  // namespace

int ISensorController::setParameters(KeyVal* p_pKeyval, u32 p_nNum, bool p_bCache) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    // Before init and after uinit there is no map to route through.
    if (p_nNum > 0 && !SNS_CHECK(NULL != p_pKeyval && NULL != m_pKeyCmdMap, "p_nNum(%u)\n", p_nNum)) {
        return p_pKeyval == nullptr ? -1 : failedKeyResult(p_pKeyval[0].key);
    }
    // The rows and the scheme indices change only under the table lock.
    const u32 nSchemeSum = g_stSysConf.nSchemeSum;
    const int nLastScheme = m_nLastScheme.load();
    const int nCurScheme = m_nCurScheme.load();
    const bool bSwitching = 0 != (m_nFlags.load() & switching_flag);
    const u32 nCacheScheme = static_cast<u32>(bSwitching ? nLastScheme : nCurScheme);
    // Without the cache no row is looked at.
    const KeyVal* pCacheRow =
        p_bCache && nCacheScheme <= nSchemeSum && m_ppUserKeyVal ? m_ppUserKeyVal[nCacheScheme] : nullptr;
    // Applied values are recorded in a user scheme's row only.
    const bool bRecorded = p_bCache && static_cast<u32>(nCurScheme) < nSchemeSum;
    KeyVal* pCurRow =
        p_bCache && static_cast<u32>(nCurScheme) <= nSchemeSum && m_ppUserKeyVal ? m_ppUserKeyVal[nCurScheme] : nullptr;
    const bool bIndexed = p_nNum >= kIndexedFrom;
    const RowKeys objCurKeys(pCurRow, m_nKeyValSum, bIndexed);
    const RowKeys objCacheKeys(pCacheRow, m_nKeyValSum, bIndexed && pCacheRow != pCurRow);
    const RowKeys& objCachedKeys = pCacheRow == pCurRow ? objCurKeys : objCacheKeys;
    for (u32 i = 0; i < p_nNum; ++i) {
        KeyVal& stKeyVal = p_pKeyval[i];
        if (p_bCache) {
            if (nCacheScheme > nSchemeSum) SNS_TRACE(0, "can not find val, invalid sheme(%d) \n", nCacheScheme);
            int nPos = objCachedKeys.find(stKeyVal.key);
            if (-1 != nPos && pCacheRow[nPos].value == stKeyVal.value && !snsIsUnapplied(m_anUnapplied, stKeyVal.key)) {
                SNS_TRACE(0,
                          "ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), "
                          "m_nCurScheme(%d)!!!\n",
                          stKeyVal.key, static_cast<u32>(stKeyVal.value), bSwitching ? 1 : 0, nLastScheme, nCurScheme);
                continue;
            }
        }
        if (!isSchemeKey(stKeyVal.key)) {
            // The map's own entry, not a copy; a key outside the map goes
            // out as its own command.
            const keycmd* pEntry = keyCmdEntry(m_pKeyCmdMap, stKeyVal.key);
            keycmd stUnknown;
            if (nullptr == pEntry) {
                SNS_ASSERT_TEXT(false, "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)",
                                "p_pKeyval[%u].key(%u)", i, stKeyVal.key);
                SNS_TRACE(32, "not find (%d) \n", stKeyVal.key);
                pEntry = unknownKeyEntry(stKeyVal.key, stUnknown);
            }
            const keycmd& stKeyCmd = *pEntry;
            SNS_TRACE_EACH_KEY(31, "====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n",
                               stKeyCmd.key_name, stKeyVal.key, stKeyVal.value, stKeyCmd.handler_name, stKeyCmd.ia_cmd);
            // A record command would read and write its whole record
            // through the 32-bit value; no row of the map sends one so.
            const u32 nRecord = pEntry == &stUnknown ? ia_record_size(stKeyCmd.ia_cmd) : 0;
            if (0 != nRecord) {
                SNS_ASSERT_TEXT(false, "0 == ia_record_size(stKeyCmdTmp.ia_cmd)",
                                "key(%u) ia_cmd(%u) takes a %u-byte record\n", stKeyVal.key, stKeyCmd.ia_cmd, nRecord);
                return failedKeyResult(stKeyCmd.key);
            }
            int nRet = SNS_SUCCESS;
            // Cleared before the value goes, so that a lens operation that
            // changes the key meanwhile leaves its mark. A value sent
            // without the cache is not taken for the table's.
            if (p_bCache) snsClearUnapplied(m_anUnapplied, stKeyVal.key);
            if (stKeyCmd.handler != nullptr) {
                nRet = (this->*stKeyCmd.handler)(stKeyCmd.ia_cmd, IA_CMD_OPT_SET, &stKeyVal.value);
            }
            // A step or a mode moves other keys too; the map sends none
            // through doIaCmd.
            if (stKeyCmd.handler != &ISensorController::doIaCmd || pEntry == &stUnknown)
                snsMarkChangedBy(m_anUnapplied, stKeyCmd.ia_cmd, stKeyVal.value, stKeyVal.key);
            // The factory row records nothing: a value applied on it that
            // is not the row's own is what the library holds instead.
            if (nRet == SNS_SUCCESS && p_bCache && static_cast<u32>(nCurScheme) == nSchemeSum) {
                int nPos = objCurKeys.find(stKeyVal.key);
                if (-1 == nPos || pCurRow[nPos].value != stKeyVal.value) snsMarkUnapplied(m_anUnapplied, stKeyVal.key);
            }
            if (nRet != SNS_SUCCESS) {
                if (isReportedFailure(nRet)) {
                    SNS_ERR("set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmd.key_name, stKeyVal.key,
                            stKeyVal.value, stKeyCmd.handler_name, stKeyCmd.ia_cmd, nRet);
                }
                return failedKeyResult(stKeyCmd.key);
            }
        }
        if (bRecorded) {
            int nPos = objCurKeys.find(stKeyVal.key);
            if (-1 != nPos) {
                pCurRow[nPos].value = stKeyVal.value;
            } else {
                SNS_DBG(
                    "SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  "
                    "maybe jixin\n",
                    nCurScheme, i, stKeyVal.key, i, stKeyVal.value);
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
    const u32 nRecord = ia_record_size(static_cast<u32>(p_nKey));
    if (!SNS_CHECK_TEXT(0 == nRecord, "0 == ia_record_size(static_cast<u32>(p_nKey))",
                        "get key(%d) takes a %u-byte record\n", p_nKey, nRecord)) {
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
