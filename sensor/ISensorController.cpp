// The controller object, its scheme tables and the dispatch of commands to
// the image-algorithm library.
#include "ISensorController.h"

#include <string.h>

#include "SensorPass.h"
#include "SensorReport.h"
#include "ia_ioctrl.h"

ISensorController::ISensorController()
    : m_objCallLock(m_objMutex),
      m_pSensorThread(nullptr),
      m_pPassToken(nullptr),
      m_nLastScheme(-1),
      m_nCurScheme(-1),
      m_nParamMode(1),
      m_ppUserKeyVal(nullptr),
      m_pstKeyValTmp(nullptr),
      m_pFctKeyVal(nullptr),
      m_nKeyValSum(0),
      m_pLprKeyVal(nullptr),
      m_pKeyCmdMap(nullptr),
      m_nVersion(8),
      m_pVideoStreamModule(nullptr),
      m_nFlags(0),
      m_nLastSchedule(255),
      m_bLprMode(false),
      m_pNotes(new NoteBook),
      m_stPendingNotes(),
      m_nOtherNotes(0),
      m_stWdrAnnounced{false, 0, 0} {
    newSensorThread();
    m_nFlags = 0;
}

// p_pFctKeyVal must not point into the current tables, which are freed before the copy. With
// nSchemeSum 4 and 87 keys, 5 rows share 436 entries and the factory row starts at entry 348.
void ISensorController::setupSchemeTables(const KeyVal* p_pFctKeyVal, u32 p_nNum) {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    releaseSchemeTables();
    u32 nRows = g_stSysConf.nSchemeSum + 1;
    // One block for all rows; at least one entry so the block always exists.
    KeyVal* pBlock = new KeyVal[static_cast<size_t>(nRows) * p_nNum + 1];
    memset(static_cast<void*>(pBlock), 0, sizeof(KeyVal) * (static_cast<size_t>(nRows) * p_nNum + 1));
    m_ppUserKeyVal = new KeyVal*[nRows];
    for (u32 i = 0; i < nRows; ++i) {
        m_ppUserKeyVal[i] = pBlock + static_cast<size_t>(i) * p_nNum;
        if (p_nNum > 0) memcpy(m_ppUserKeyVal[i], p_pFctKeyVal, sizeof(KeyVal) * p_nNum);
    }
    m_nKeyValSum = p_nNum;
    m_pFctKeyVal = m_ppUserKeyVal[nRows - 1];
}

void ISensorController::releaseSchemeTables() {
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    if (m_ppUserKeyVal != nullptr) {
        // Row 0 is the start of the shared block, so this frees every row.
        delete[] m_ppUserKeyVal[0];
        delete[] m_ppUserKeyVal;
        m_ppUserKeyVal = nullptr;
    }
    m_pFctKeyVal = nullptr;
    m_nKeyValSum = 0;
}

// Row nSchemeSum is the factory row, hence <=.
bool ISensorController::isRowValid(u32 row) const {
    return m_ppUserKeyVal != nullptr && row <= g_stSysConf.nSchemeSum;
}

int ISensorController::doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    SNS_DBG_EACH_KEY("====================== cmd:%d dir:%d val:%d =====================begin\n", p_nKey, p_nDir,
                     *static_cast<int*>(p_pVal));
    int nRet = ia_ioctrl(static_cast<ia_cmd_e>(p_nKey), p_nDir, p_pVal);
    SNS_DBG_EACH_KEY("====================== cmd:%d dir:%d val:%d =====================end\n", p_nKey, p_nDir,
                     *static_cast<int*>(p_pVal));
    return nRet;
}

int ISensorController::doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    // Flags 0x24 (ready, switching) match the mask and drop the command; 0x04 alone lets it
    // through.
    if (m_nFlags.load() & SNS_ONE_SHOT_DROP_MASK) {
        SNS_DBG("ignored auto focus once !!!\n");
        return 0;
    }
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}
