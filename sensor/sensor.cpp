// System configuration: what the library learns about the device at
// start-up (module texts, scheme count, device type, merged UI style).
#include "sensor.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "DevicePath.h"
#include "MachineInfo.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorStyleDoc.h"
#include "SysConfigFields.h"

SNS_API SysConfig g_stSysConf;

void copyTextField(char* field, u32 size, const char* text) {
    if (field == nullptr || size == 0) return;
    if (text == nullptr) text = "";
    size_t nLen = strnlen(text, size - 1);
    memcpy(field, text, nLen);
    field[nLen] = '\0';
}

namespace {

const char* const kMachineInfoFile = "/mnt/mtd/code/factory_setting/machineinfo.ini";
// Schemes when the detail text names no count.
const u32 kDefaultSchemeSum = 4;

// The whole value text of a detail field, for reports ("" when absent);
// the reader of the field keeps only its first nine characters.
std::string detailFieldText(const char* detail, const char* name) {
    const char* pName = strstr(detail, name);
    const char* pEq = pName != nullptr ? strchr(pName, '=') : nullptr;
    const char* pEnd = pEq != nullptr ? strchr(pEq, ')') : nullptr;
    if (pEnd == nullptr) return std::string();
    return std::string(pEq + 1, pEnd);
}

// The dome files serve the dome and every unknown type.
bool usesPlainStyle(int32_t nDeviceType) {
    return DEVICE_TYPE_CAMERA == nDeviceType || DEVICE_TYPE_LPR == nDeviceType || DEVICE_TYPE_FISHEYE == nDeviceType;
}

void freeText(char*& szText) {
    free(szText);
    szText = nullptr;
}

// A zero-filled heap block one byte longer than the file, for its text.
// The length is taken once, so the read can never exceed the block.
char* allocTextBlock(const std::string& strFileName, INT64& nLen) {
    nLen = getFileLen(strFileName.c_str());
    if (nLen < 0) nLen = 0;
    char* pBlock = static_cast<char*>(calloc(static_cast<size_t>(nLen) + 1, 1));
    if (pBlock == nullptr) nLen = 0;
    return pBlock;
}

}  // namespace

const char* styleFileForDeviceType(int32_t nDeviceType) {
    return usesPlainStyle(nDeviceType) ? "/hd1/moduleConfig/sensorConfig/style/Style.xml"
                                       : "/hd1/moduleConfig/sensorConfig/style/Style_dome.xml";
}

const char* styleDiversityFileForDeviceType(int32_t nDeviceType) {
    return usesPlainStyle(nDeviceType) ? "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml"
                                       : "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml";
}

// The reports name the exported function, whose work this is.
#undef SNS_SIGNATURE
#define SNS_SIGNATURE "int initSysConf(const ModuleConfigure&, SysConfig*)"

int initSysConf(const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf, SnsXmlDocument& objMerged) {
    objMerged.Clear();
    if (p_stSysConf == nullptr) return SNS_SUCCESS;
    memset(p_stSysConf, 0, sizeof(SysConfig));
    ModuleConfig& stModule = p_stSysConf->moduleConfig;
    copyTextField(stModule.szReserved1, sizeof(stModule.szReserved1), "xxx");
    copyTextField(stModule.szReserved2, sizeof(stModule.szReserved2), "xxx");
    stModule.nModuleId = p_objModuleConfigure.getModuleId();
    copyTextField(stModule.szDetail, sizeof(stModule.szDetail), p_objModuleConfigure.getDetail().c_str());
    copyTextField(stModule.szParameters, sizeof(stModule.szParameters), p_objModuleConfigure.getParameters().c_str());

    if (0 != getDetailFieldTou32(stModule.szDetail, "max_scheme", &p_stSysConf->nSchemeSum))
        p_stSysConf->nSchemeSum = kDefaultSchemeSum;
    // A count that gives no user scheme would store nothing ever: it is
    // taken as an absent field.
    if (!SNS_CHECK(p_stSysConf->nSchemeSum > 0, "max_scheme(%s)\n",
                   detailFieldText(stModule.szDetail, "max_scheme").c_str()))
        p_stSysConf->nSchemeSum = kDefaultSchemeSum;
    // Every scheme costs a table and a file: an absurd count is not taken.
    if (!SNS_CHECK(p_stSysConf->nSchemeSum <= SNS_MAX_SCHEME_SUM, "nSchemeSum(%u)\n", p_stSysConf->nSchemeSum))
        p_stSysConf->nSchemeSum = SNS_MAX_SCHEME_SUM;

    MachineInfo machineInfo;
    SNS_ASSERT_TEXT(
        withHostPath(kMachineInfoFile,
                     [&machineInfo](const char* szHost) {
                         return SystemInfoParser::parseMachineInfo(szHost, machineInfo);
                     }),
        "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)");
    p_stSysConf->nDeviceType = machineInfo.getDeviceType();
    SNS_ASSERT(DEVICE_TYPE_CAMERA == p_stSysConf->nDeviceType || DEVICE_TYPE_DOME == p_stSysConf->nDeviceType || DEVICE_TYPE_LPR == p_stSysConf->nDeviceType || DEVICE_TYPE_FISHEYE == p_stSysConf->nDeviceType);

    std::string strStyleFileName = styleFileForDeviceType(p_stSysConf->nDeviceType);
    INT64 nStyleLen = 0;
    p_stSysConf->szUIStyle = allocTextBlock(strStyleFileName, nStyleLen);
    SNS_ASSERT_TEXT(loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, nStyleLen) > 0,
                    "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, getFileLen(strStyleFileName.c_str())) > 0");

    std::string strStyleDivFileName = styleDiversityFileForDeviceType(p_stSysConf->nDeviceType);
    INT64 nStyleDivLen = 0;
    char* ui_styleDiversity = allocTextBlock(strStyleDivFileName, nStyleDivLen);
    SNS_ASSERT_TEXT(loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, nStyleDivLen) > 0,
                    "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, getFileLen(strStyleDivFileName.c_str())) > 0");

    mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity, objMerged);
    free(ui_styleDiversity);
    return SNS_SUCCESS;
}

#undef SNS_SIGNATURE
#define SNS_SIGNATURE __PRETTY_FUNCTION__

SNS_API int initSysConf(const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf) {
    SnsXmlDocument objMerged(SnsXmlDocument::keepOnError);
    return initSysConf(p_objModuleConfigure, p_stSysConf, objMerged);
}

SNS_API void uinitSysConf(SysConfig* p_stSysConf) {
    if (p_stSysConf == nullptr) return;
    if (p_stSysConf->pstUIFile != nullptr) {
        for (u32 i = 0; i < p_stSysConf->nUIFileSum; ++i) {
            freeText(p_stSysConf->pstUIFile[i].szCommonFile);
            freeText(p_stSysConf->pstUIFile[i].szLanguageFile);
        }
    }
    freeText(p_stSysConf->szUIStyle);
}

std::mutex& sysConfMutex() {
    // Never destroyed: a thread may still read while the process exits.
    static std::mutex& objMutex = *new std::mutex;
    return objMutex;
}

void publishSysConf(SysConfig& p_stNew) {
    char* szOldStyle = nullptr;
    {
        std::lock_guard<std::mutex> lock(sysConfMutex());
        szOldStyle = g_stSysConf.szUIStyle;
        g_stSysConf = p_stNew;
    }
    memset(&p_stNew, 0, sizeof(p_stNew));
    free(szOldStyle);
}

void releaseSysConf() {
    std::lock_guard<std::mutex> lock(sysConfMutex());
    uinitSysConf(&g_stSysConf);
}

u32 sysConfSchemeSum() {
    std::lock_guard<std::mutex> lock(sysConfMutex());
    return g_stSysConf.nSchemeSum;
}

int32_t sysConfModuleId() {
    std::lock_guard<std::mutex> lock(sysConfMutex());
    return g_stSysConf.moduleConfig.nModuleId;
}

bool copySysConfStyle(std::string& out) {
    std::lock_guard<std::mutex> lock(sysConfMutex());
    if (g_stSysConf.szUIStyle == nullptr) return false;
    // With room for what the parser needs after the text.
    const size_t nLength = strlen(g_stSysConf.szUIStyle);
    out.reserve(nLength + SnsXmlDocument::kParsePadding);
    out.assign(g_stSysConf.szUIStyle, nLength);
    return true;
}
