// The documents of the camera's user interface: the UI style, rebuilt from
// the stored merged style on every request, and the files per language.
#include "ISensorController.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorStyleDoc.h"
#include "SysConfigFields.h"
#include "sensor.h"

namespace {

enum UIFileKind { UI_FILE_COMMON, UI_FILE_LANGUAGE };

// Under the lock of the configuration: uinit frees the texts.
std::string findUIFile(int nLanguageId, UIFileKind eKind) {
    std::lock_guard<std::mutex> lock(sysConfMutex());
    if (g_stSysConf.pstUIFile == nullptr || g_stSysConf.nUIFileSum == 0) return std::string();
    const UIFileInfo* pEntry = &g_stSysConf.pstUIFile[0];
    for (u32 i = 0; i < g_stSysConf.nUIFileSum; ++i) {
        if (g_stSysConf.pstUIFile[i].nLanguageId == nLanguageId) {
            pEntry = &g_stSysConf.pstUIFile[i];
            break;
        }
    }
    const char* szPath = (eKind == UI_FILE_COMMON) ? pEntry->szCommonFile : pEntry->szLanguageFile;
    return szPath != nullptr ? std::string(szPath) : std::string();
}

}  // namespace

std::string ISensorController::getUIStyleFile() {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return std::string();
    // A copy: uinit may free the stored style, init replace it, meanwhile.
    std::string strStyle;
    bool bStyle = copySysConfStyle(strStyle);
    // Before init and after uinit there is no merged style to build from.
    if (!bStyle) {
        SNS_ASSERT_TEXT(bStyle, "NULL != g_stSysConf.szUIStyle");
        return std::string();
    }
    SnsXmlDocument objStyle;
    const bool bParsed = objStyle.LoadOwned(strStyle, TIXML_ENCODING_UTF8);
    getDnaStyle(objStyle, bParsed);
    // The text is made for this request alone: nothing of it is kept
    // between requests, in a buffer or elsewhere.
    std::string strResult = objStyle.toText();
    SNS_INFO("%s\n", strResult.c_str());
    return strResult;
}

std::string ISensorController::getUICommonFile(int nLanguageId) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return std::string();
    SNS_DBG("LanguageId(%d)\n", nLanguageId);
    return findUIFile(nLanguageId, UI_FILE_COMMON);
}

std::string ISensorController::getUILanguageFile(int nLanguageId) {
    SensorCallGuard objLock(m_objCallLock, __FILE__, __LINE__);
    if (!objLock.held()) return std::string();
    SNS_DBG("LanguageId(%d)\n", nLanguageId);
    return findUIFile(nLanguageId, UI_FILE_LANGUAGE);
}
