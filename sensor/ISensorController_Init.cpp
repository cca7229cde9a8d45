// Bringing the controller up from its files, shutting it down, and the
// return of every scheme to the factory defaults.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <list>
#include <mutex>
#include <vector>

#include "DevicePath.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "SchemeFile.h"
#include "SensorFile.h"
#include "SensorReplace.h"
#include "SensorReport.h"
#include "SensorStyleDoc.h"
#include "SensorTable.h"
#include "SySystem.h"
#include "SysConfigFields.h"
#include "sensor.h"

namespace {

const char* const kMachineInfoFile = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const kModuleConfigFile = "/hd1/moduleConfig/moduleConfig.xml";
const char* const kSchemeFilesGlob = "/mnt/mtd/code/config*/sensor*";

// Scheme 1 of a licence-plate camera: night settings with infrared.
const KeyVal kLprScheme1[] = {
    {KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18}, {KEY_METER_AREA, 1}, {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40},
};

// Deletes every scheme file but those of the schemes 0 to nKept - 1; the
// version file stays. A reset keeps its schemes' files, which it stores
// anew: on flash a removed name can come back after a cut holding a table
// many flushes old, while a name replaced whole holds its old or its new
// table. No other writer of the folder is half way meanwhile.
void removeSchemeFiles(u32 nKept = 0) {
    ConfigFolderLock objFolderLock;
    std::string strCommand = "rm -rf " + deviceShellPath(kSchemeFilesGlob);
    if (nKept > 0) {
        // "-" matches no path, so that the list is never empty.
        strCommand = "for f in " + deviceShellPath(kSchemeFilesGlob) + "; do case \"$f\" in -";
        for (u32 i = 0; i < nKept; ++i) {
            char szFileName[SNS_SCHEME_PATH_MAX];
            snsSchemeFilePath(static_cast<int>(i), szFileName);
            strCommand += std::string("|*") + szFileName;
        }
        strCommand += ") ;; *) rm -rf \"$f\" ;; esac; done";
    }
    int nRet = sy_system(strCommand.c_str(), 30);
    SNS_ASSERT_TEXT(0 == nRet, "0 == sy_system(\"rm -rf /mnt/mtd/code/config*/sensor*\", 30)", "nRet(%d)\n", nRet);
}

void parseMachineInfo(MachineInfo& objMachineInfo) {
    withHostPath(kMachineInfoFile, [&objMachineInfo](const char* szHost) {
        return SystemInfoParser::parseMachineInfo(szHost, objMachineInfo);
    });
}

void setValue(KeyVal* pTable, u32 nNum, u32 key, int32_t value) {
    int nPos = findKeyIndex(pTable, nNum, key);
    if (-1 != nPos) pTable[nPos].value = value;
}

}  // namespace

bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure) {
    snsReadDeviceRoot();
    m_nFlags.fetch_or(init_flag);
    m_nFlags.fetch_and(~static_cast<u32>(ready_flag));

    // Built aside and published whole, with the tables it sizes: readers on
    // other threads see the configuration before or after, never a part.
    SysConfig stSysConf;
    // The merged style as a document too: the factory defaults are read
    // from it, not from its text parsed again.
    SnsXmlDocument objMergedStyle(SnsXmlDocument::keepOnError);
    initSysConf(p_objModuleConfigure, &stSysConf, objMergedStyle);

    {
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        publishSysConf(stSysConf);

        KeyVal* pFctKeyVal = new KeyVal[SNS_MAX_KEYVAL_NUM];
        memset(static_cast<void*>(pFctKeyVal), 0, sizeof(KeyVal) * SNS_MAX_KEYVAL_NUM);
        delete[] m_pLprKeyVal;
        m_pLprKeyVal = new KeyVal[SNS_MAX_KEYVAL_NUM];
        memset(static_cast<void*>(m_pLprKeyVal), 0, sizeof(KeyVal) * SNS_MAX_KEYVAL_NUM);

        char szEmptyStyle[1] = {'\0'};
        u32 nKeyValSum = 0;
        // An empty document is an empty merged text, or a text that the
        // stored style could not take: the stored text is read then.
        if (objMergedStyle.FirstChild() != nullptr)
            getFctData(objMergedStyle, true, pFctKeyVal, &nKeyValSum);
        else
            getFctData(g_stSysConf.szUIStyle != nullptr ? g_stSysConf.szUIStyle : szEmptyStyle, pFctKeyVal,
                       &nKeyValSum);
        objMergedStyle.Clear();
        // getFctData takes at most SNS_MAX_KEYVAL_NUM parameters.

        // Every row starts as the factory table, so that the entries a short
        // or unreadable scheme file leaves unfilled hold factory values.
        setupSchemeTables(pFctKeyVal, nKeyValSum);
        SNS_DBG("m_nKeyValNum(%d)\n", m_nKeyValSum);
        delete[] pFctKeyVal;

        // A replacement cut short leaves its temporary file; it goes before
        // any scheme or version file is looked at. A first start finds no
        // folder for them.
        // Another process on the same folder neither sees the files half
        // brought up to date nor writes one meanwhile.
        ConfigFolderLock objFolderLock;
        prepareConfigFolder();

        u32 nVersion = 0;
        const bool bVersionHeld = SNS_SUCCESS == getVersion(&nVersion) && nVersion == m_nVersion;
        if (!bVersionHeld) {
            SNS_WARN("check the sensor version,   local(%u) --> libsensordll.so(%u), source the cmd: rm -rf "
                     "/mnt/mtd/code/config*/sensor*\n",
                     nVersion, m_nVersion);
            removeSchemeFiles();
        }

        MachineInfo objMachineInfo;
        parseMachineInfo(objMachineInfo);
        DeviceType objDeviceType;
        objDeviceType.setDeviceTypeId(objMachineInfo.getDeviceType());
        if (DEVICE_TYPE_LPR == objDeviceType.getDeviceTypeId()) {
            const char* szDetail = g_stSysConf.moduleConfig.szDetail;
            if (strstr(szDetail, "(isInfrared=0)") == nullptr && strstr(szDetail, "(isInfrared=1)") == nullptr) {
                m_bLprMode = true;
            }
        }

        u32 nSchemeSum = g_stSysConf.nSchemeSum;
        // A reset stores every scheme file anew, as a first start creates
        // it, by whole replacement: a cut leaves each one its last table or
        // the new one.
        const bool bRecreate = 0 != (m_nFlags.load() & reset_flag);
        std::vector<KeyVal> vecDefault;
        for (u32 i = 0; i < nSchemeSum; ++i) {
            char szFileName[SNS_SCHEME_PATH_MAX];
            snsSchemeFilePath(static_cast<int>(i), szFileName);
            // What the row holds where its file gives nothing.
            vecDefault.assign(m_pFctKeyVal, m_pFctKeyVal + m_nKeyValSum);
            if (bRecreate || 0 != deviceAccess(szFileName, F_OK)) {
                if (m_bLprMode && 1 == i) {
                    memcpy(static_cast<void*>(m_pLprKeyVal), m_pFctKeyVal, sizeof(KeyVal) * m_nKeyValSum);
                    for (const KeyVal& stKeyVal : kLprScheme1) {
                        setValue(m_pLprKeyVal, m_nKeyValSum, stKeyVal.key, stKeyVal.value);
                    }
                    keyValToFile(szFileName, m_pLprKeyVal, m_nKeyValSum);
                    vecDefault.assign(m_pLprKeyVal, m_pLprKeyVal + m_nKeyValSum);
                } else if (!m_bLprMode && 0 == i) {
                    // Scheme 0 starts enabled, the factory row and the schemes
                    // created after it disabled, whatever the style's default.
                    setKeyValToCache(nSchemeSum, KEY_SCHEME_ENABLE, 1, true);
                    keyValToFile(szFileName, m_pFctKeyVal, m_nKeyValSum);
                    vecDefault.assign(m_pFctKeyVal, m_pFctKeyVal + m_nKeyValSum);
                    setKeyValToCache(nSchemeSum, KEY_SCHEME_ENABLE, 0, true);
                } else {
                    keyValToFile(szFileName, m_pFctKeyVal, m_nKeyValSum);
                }
            }
            KeyVal* pRow = m_ppUserKeyVal[i];
            if (m_nKeyValSum > 0) memcpy(static_cast<void*>(pRow), vecDefault.data(), sizeof(KeyVal) * m_nKeyValSum);
            if (SNS_SUCCESS != keyValFromFile(szFileName, pRow, m_nKeyValSum)) {
                // A record the file delivered only in part is not used either.
                u32 nWhole = keyValRecordsInFile(szFileName, m_nKeyValSum);
                // Nothing to copy for an empty table, whose defaults have no storage.
                if (nWhole < m_nKeyValSum) {
                    memcpy(static_cast<void*>(pRow + nWhole), vecDefault.data() + nWhole,
                           sizeof(KeyVal) * (m_nKeyValSum - nWhole));
                }
            }
            // Files written before the scheme keys led the table hold them elsewhere.
            orderLikeTable(pRow, m_pFctKeyVal, m_nKeyValSum);
        }
        if (bRecreate) removeSchemeFiles(nSchemeSum);

        // A version file that holds just what setVersion would write stays
        // as it is: a start on an existing tree writes nothing to flash.
        if (!bVersionHeld || getFileLen(SNS_VERSION_FILE) != static_cast<INT64>(sizeof(m_nVersion)))
            SNS_ASSERT(SNS_SUCCESS == setVersion(m_nVersion), "m_nVersion(%d)\n", m_nVersion);

        delete[] m_pKeyCmdMap;
        m_pKeyCmdMap = nullptr;
        buildKeyCmdMap();

        delete[] m_pstKeyValTmp;
        m_pstKeyValTmp = new KeyVal[m_nKeyValSum + 1];
        memset(static_cast<void*>(m_pstKeyValTmp), 0, sizeof(KeyVal) * (m_nKeyValSum + 1));
    }

    sensorThread();

    SNS_ASSERT(m_pSensorThread->start());

    m_nFlags.fetch_or(ready_flag);
    m_nFlags.fetch_and(~static_cast<u32>(init_flag));

    setshowWDRFalg(true);
    if (m_pVideoStreamModule != nullptr) {
        std::vector<AVStreamParam> vecStreams;
        m_pVideoStreamModule->getStreamParams(vecStreams);
        for (const AVStreamParam& objStream : vecStreams) {
            if (50 == objStream.getFrameRate() || 60 == objStream.getFrameRate()) setshowWDRFalg(false);
        }
    }

    SNS_DBG("ISensorController::initSensor  success\n");
    return true;
}

void ISensorController::uinit() {
    m_nFlags.fetch_or(uinit_flag);
    // The stop waits for the running pass, which may be in notifyParam: a
    // thread that stays there is let go instead.
    if (releaseSensorThread("uinit")) SNS_ASSERT(m_pSensorThread->stop());

    {
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        delete[] m_pstKeyValTmp;
        m_pstKeyValTmp = nullptr;
        if (m_pKeyCmdMap != nullptr) {
            if (g_pKeyCmdMap == m_pKeyCmdMap) g_pKeyCmdMap = nullptr;
            delete[] m_pKeyCmdMap;
            m_pKeyCmdMap = nullptr;
        }
        releaseSchemeTables();
        delete[] m_pLprKeyVal;
        m_pLprKeyVal = nullptr;

        releaseSysConf();

        m_nParamMode = 1;
        m_nLastScheme = -1;
        m_nCurScheme = -1;
    }

    m_nFlags.fetch_and(~static_cast<u32>(uinit_flag));
}

bool ISensorController::resetParameters() {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return false;
    SNS_DBG("resetting\n");
    {
        // Before init and after uinit there is nothing to reset, and no
        // configuration to start again from.
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        if (!SNS_CHECK(NULL != m_ppUserKeyVal)) return false;
    }
    m_nFlags.fetch_or(reset_flag);

    switch_to(static_cast<int>(g_stSysConf.nSchemeSum));

    // The clean-up comes with init's files below, which reset_flag makes
    // it store anew.
    uinit();

    // What uinit leaves of the system configuration.
    ModuleConfigure objHeld;
    objHeld.setModuleId(g_stSysConf.moduleConfig.nModuleId);
    objHeld.setParameters(g_stSysConf.moduleConfig.szParameters);
    objHeld.setDetail(g_stSysConf.moduleConfig.szDetail);
    ModuleConfigure objModuleConfigure = objHeld;
    if (g_nDebugLevel.load() > 5) {
        MachineInfo objMachineInfo;
        parseMachineInfo(objMachineInfo);
        std::list<ModuleConfigure> lstModuleConfigure;
        withHostPath(kModuleConfigFile, [&](const char* szHost) {
            return ModuleConfigureParser::parse(szHost, objMachineInfo.getHardwareModel(),
                                                objMachineInfo.getHardwareCode(), lstModuleConfigure);
        });
        // Without an entry the configuration held so far is used again.
        if (SNS_CHECK(!lstModuleConfigure.empty(), "file(%s) hardwareModel(%s) hardwareCode(%s)\n", kModuleConfigFile,
                      objMachineInfo.getHardwareModel().c_str(), objMachineInfo.getHardwareCode().c_str())) {
            objModuleConfigure = lstModuleConfigure.front();
        }
    }

    init(objModuleConfigure);

    {
        std::lock_guard<std::recursive_mutex> lock(m_objTableMutex);
        m_nCurScheme = 0;
    }

    m_nFlags.fetch_and(~static_cast<u32>(reset_flag));
    return true;
}
