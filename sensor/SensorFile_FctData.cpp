// Factory defaults: every element of the dynamic style with an "id" and a
// "value" is one parameter, in document order.
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorXml.h"

namespace {

bool isParameter(const TiXmlElement* node) {
    return node->Attribute("id") != nullptr && node->Attribute("value") != nullptr;
}

u32 countParameters(const TiXmlElement* node) {
    if (node == nullptr) return 0;
    u32 n = isParameter(node) ? 1 : 0;
    for (const TiXmlElement* pChild = node->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement())
        n += countParameters(pChild);
    return n;
}

}  // namespace

SNS_API int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    if (pRootNode == nullptr || p_pKeyVal == nullptr || p_pnKeyValNum == nullptr) return SNS_SUCCESS;
    // The tables hold SNS_MAX_KEYVAL_NUM parameters; later ones are left out.
    if (isParameter(pRootNode) && *p_pnKeyValNum < SNS_MAX_KEYVAL_NUM) {
        p_pKeyVal[*p_pnKeyValNum].key = static_cast<u32>(snsLeadingInt(pRootNode->Attribute("id")));
        p_pKeyVal[*p_pnKeyValNum].value = snsLeadingInt(pRootNode->Attribute("value"));
        ++*p_pnKeyValNum;
    }
    for (TiXmlElement* pChild = pRootNode->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement())
        style2KeyVal(pChild, p_pKeyVal, p_pnKeyValNum);
    return SNS_SUCCESS;
}

SNS_API int getFctData(char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    std::string strDnaStyle;
    getDnaStyle(p_szStyle, strDnaStyle);

    SnsXmlDocument objDnaStyleDoc;
    SNS_ASSERT(objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8));

    if (p_pnKeyValNum == nullptr) return SNS_SUCCESS;
    *p_pnKeyValNum = 0;
    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum);

    const u32 nParamNum = countParameters(pRootNode);
    SNS_ASSERT(nParamNum <= SNS_MAX_KEYVAL_NUM, "parameters(%u), the first %d are taken, %u left out\n", nParamNum,
               SNS_MAX_KEYVAL_NUM, nParamNum - SNS_MAX_KEYVAL_NUM);
    return SNS_SUCCESS;
}
