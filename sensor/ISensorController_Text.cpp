// Parameters as text: pair text in, id lists and pair text out, and the
// check request passed through to the image-algorithm library.
#include <stdio.h>
#include <stdlib.h>

#include <mutex>

#include "ISensorController.h"
#include "SensorKeyVal.h"
#include "SensorReport.h"
#include "StringHandler.h"
#include "ia_ioctrl.h"

int ISensorController::setParameters(const std::string& p_strParameters, bool p_bCache) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return -1;
    SNS_DBG("p_Parameters1111111111(%s)\n", p_strParameters.c_str());
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    // The scratch table exists from init to uinit.
    if (!SNS_CHECK(NULL != m_pstKeyValTmp)) return -1;
    u32 nNum = 0;
    keyval_str2st(p_strParameters, m_pstKeyValTmp, &nNum, m_nKeyValSum);
    return setParameters(m_pstKeyValTmp, nNum, p_bCache);
}

bool ISensorController::getParameters(const std::string& p_strIds, std::string& p_strOut) {
    std::vector<std::string> vecIds;
    if (!parseSensorParameter(p_strIds, vecIds)) {
        printf("%s%d getParameters fail p_strIds = %s \n", SNS_FILE_NAME, __LINE__, p_strIds.c_str());
        fflush(stdout);
        return false;
    }
    p_strOut.clear();
    for (const std::string& strId : vecIds) {
        KeyVal stKeyVal = {static_cast<u32>(atoi(strId.c_str())), 0};
        // A key that cannot be read is left out and the call still returns true, so match values
        // by key, not by position.
        if (getParameter(static_cast<int>(stKeyVal.key), stKeyVal.value)) keyval_st2str(p_strOut, &stKeyVal, 1);
    }
    return true;
}

bool ISensorController::getAllParameters(std::string& p_strOut) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
    // Before init and after uinit there is no active table to print.
    if (!SNS_CHECK(isRowValid(static_cast<u32>(m_nCurScheme.load())), "m_nCurScheme(%d)\n", m_nCurScheme.load())) {
        return false;
    }
    SNS_ASSERT(SNS_SUCCESS == keyval_correct(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum),
               "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme.load(), m_nKeyValSum);
    keyval_st2str(p_strOut, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum);
    SNS_DBG("current scheme: %d\n%s\n", m_nCurScheme.load(), p_strOut.c_str());
    return true;
}

bool ISensorController::parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecIds) {
    if (p_strIds.empty() || p_strIds[0] != '(') return false;
    size_t nClose = p_strIds.find(')');
    // The first ')' must be the last character and enclose something: "(12,34)" has it at index 6
    // of 7 characters, while "()" has it at 1 and is refused.
    if (nClose == std::string::npos || nClose != p_strIds.size() - 1 || nClose == 1) return false;
    p_vecIds.clear();
    StringHandler::split(p_strIds.substr(1, nClose - 1), p_vecIds, ",");
    return !p_vecIds.empty();
}

int ISensorController::SensorCheck(std::string& p_strCheck) {
    std::vector<std::string> vecArgs;
    if (!parseSensorParameter(p_strCheck, vecArgs) || vecArgs.size() < 3) {
        printf("%s%d getParameters fail p_strIds = %s \n", SNS_FILE_NAME, __LINE__, p_strCheck.c_str());
        fflush(stdout);
        return 0;
    }
    ia_sensor_check_st stCheck;
    stCheck.arg[0] = atoi(vecArgs[0].c_str());
    stCheck.arg[1] = atoi(vecArgs[1].c_str());
    stCheck.arg[2] = atoi(vecArgs[2].c_str());
    stCheck.result = 0;
    bool bRead = (2 == stCheck.arg[1]);
    int nRet = ia_ioctrl(IA_CMD_SENSOR_CHECK, bRead ? IA_CMD_OPT_GET : IA_CMD_OPT_SET, &stCheck);
    if (bRead) {
        // snprintf, not std::to_string: that one brings its digit table
        // and inlined conversion into the camera's library.
        char szResult[16];
        snprintf(szResult, sizeof(szResult), "%d", static_cast<int>(stCheck.result));
        p_strCheck = szResult;
    }
    return nRet;
}
