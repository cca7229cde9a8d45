// The style and diversity documents through the merge, and the merged
// style read back as the factory table.
//
// Input: the module detail, a zero byte, the style, a zero byte, the
// diversity document.
//
// Dictionary: style.dict
#include <stdlib.h>

#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"
#include "SysConfig.h"
#include "SysConfigFields.h"

SNS_FUZZ_TARGET(merge) {
    fuzz::sampleDeviceRoot();
    fuzz::Input in(data, size);
    ModuleConfig stConfig;
    memset(&stConfig, 0, sizeof(stConfig));
    copyTextField(stConfig.szDetail, sizeof(stConfig.szDetail), in.part().c_str());
    std::string strStyle = in.part();
    std::string strDiversity = in.rest();

    // The style lives in a heap block that the merge replaces.
    char* szStyle = static_cast<char*>(malloc(strStyle.size() + 1));
    memcpy(szStyle, strStyle.c_str(), strStyle.size() + 1);
    mergeStyle(&stConfig, &szStyle, &strDiversity[0]);

    fuzz::resetSimulator();
    KeyVal arrTable[SNS_MAX_KEYVAL_NUM];
    u32 nNum = 0;
    getFctData(szStyle, arrTable, &nNum);
    free(szStyle);
    return 0;
}
