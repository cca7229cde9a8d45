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

SNS_API int initSysConf(const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf) {
    if (p_stSysConf == nullptr) return SNS_SUCCESS;
    memset(p_stSysConf, 0, sizeof(SysConfig));
    ModuleConfig& stModule = p_stSysConf->moduleConfig;
    copyTextField(stModule.szReserved1, sizeof(stModule.szReserved1), "xxx");
    copyTextField(stModule.szReserved2, sizeof(stModule.szReserved2), "xxx");
    stModule.nModuleId = p_objModuleConfigure.getModuleId();
    copyTextField(stModule.szDetail, sizeof(stModule.szDetail), p_objModuleConfigure.getDetail().c_str());
    copyTextField(stModule.szParameters, sizeof(stModule.szParameters), p_objModuleConfigure.getParameters().c_str());

    if (0 != getDetailFieldTou32(stModule.szDetail, "max_scheme", &p_stSysConf->nSchemeSum))
        p_stSysConf->nSchemeSum = 4;
    // Every scheme costs a table and a file: an absurd count is not taken.
    if (!SNS_CHECK(p_stSysConf->nSchemeSum <= SNS_MAX_SCHEME_SUM, "nSchemeSum(%u)\n", p_stSysConf->nSchemeSum))
        p_stSysConf->nSchemeSum = SNS_MAX_SCHEME_SUM;

    MachineInfo machineInfo;
    SNS_ASSERT_TEXT(SystemInfoParser::parseMachineInfo(DevicePath(kMachineInfoFile).c_str(), machineInfo),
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

    mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity);
    free(ui_styleDiversity);
    return SNS_SUCCESS;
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
