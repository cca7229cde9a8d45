// Factory defaults: every element of the dynamic style with an "id" and a
// "value" is one parameter, in document order.
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorXml.h"

namespace {

bool isParameter(const TiXmlElement* node) {
    return node->Attribute("id") != nullptr && node->Attribute("value") != nullptr;
}

// Pre-order walk in document order, into the nodes below producers too.
// Every parameter is counted in nSeen; the tables hold SNS_MAX_KEYVAL_NUM
// of them, later ones are left out.
void collectParameters(const TiXmlElement* node, KeyVal* p_pKeyVal, u32& nNum, u32& nSeen) {
    if (isParameter(node)) {
        ++nSeen;
        if (nNum < SNS_MAX_KEYVAL_NUM) {
            p_pKeyVal[nNum].key = static_cast<u32>(snsLeadingInt(node->Attribute("id")));
            p_pKeyVal[nNum].value = snsLeadingInt(node->Attribute("value"));
            ++nNum;
        }
    }
    for (const TiXmlElement* pChild = node->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement())
        collectParameters(pChild, p_pKeyVal, nNum, nSeen);
}

}  // namespace

SNS_API int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    if (pRootNode == nullptr || p_pKeyVal == nullptr || p_pnKeyValNum == nullptr) return SNS_SUCCESS;
    u32 nSeen = 0;
    collectParameters(pRootNode, p_pKeyVal, *p_pnKeyValNum, nSeen);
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
    u32 nParamNum = 0;
    if (pRootNode != nullptr && p_pKeyVal != nullptr) {
        collectParameters(pRootNode, p_pKeyVal, *p_pnKeyValNum, nParamNum);
    }
    SNS_ASSERT(nParamNum <= SNS_MAX_KEYVAL_NUM, "parameters(%u), the first %d are taken, %u left out\n", nParamNum,
               SNS_MAX_KEYVAL_NUM, nParamNum - SNS_MAX_KEYVAL_NUM);
    return SNS_SUCCESS;
}
