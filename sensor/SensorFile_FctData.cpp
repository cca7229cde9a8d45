// Factory defaults: every element of the dynamic style with an "id" and a
// "value" is one parameter, in document order.
#include <algorithm>
#include <iterator>
#include <vector>

#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorStyleDoc.h"
#include "SensorTable.h"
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

// Positions of the scheme keys 8000 to 8004 in the table, -1 where absent.
void schemeKeyPositions(const KeyVal* p_pKeyVal, u32 nNum, int (&nPos)[POS_WINDOW_SIZE]) {
    for (int k = 0; k < POS_WINDOW_SIZE; ++k) nPos[k] = findKeyIndex(p_pKeyVal, nNum, KEY_SCHEME_ENABLE + k);
}

bool schemeKeysLead(const int (&nPos)[POS_WINDOW_SIZE]) {
    for (int k = 0; k < POS_WINDOW_SIZE; ++k) {
        if (nPos[k] != k) return false;
    }
    return true;
}

bool allPresent(const int (&nPos)[POS_WINDOW_SIZE]) {
    for (int k = 0; k < POS_WINDOW_SIZE; ++k) {
        if (nPos[k] == -1) return false;
    }
    return true;
}

// The five scheme keys to the head in their order, the rest keeping theirs.
void moveSchemeKeysFirst(KeyVal* p_pKeyVal, u32 nNum, const int (&nPos)[POS_WINDOW_SIZE]) {
    std::vector<KeyVal> vecTable;
    vecTable.reserve(nNum);
    for (int k = 0; k < POS_WINDOW_SIZE; ++k) vecTable.push_back(p_pKeyVal[nPos[k]]);
    for (u32 i = 0; i < nNum; ++i) {
        if (std::find(std::begin(nPos), std::end(nPos), static_cast<int>(i)) == std::end(nPos))
            vecTable.push_back(p_pKeyVal[i]);
    }
    std::copy(vecTable.begin(), vecTable.end(), p_pKeyVal);
}

}  // namespace

SNS_API int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    if (pRootNode == nullptr || p_pKeyVal == nullptr || p_pnKeyValNum == nullptr) return SNS_SUCCESS;
    u32 nSeen = 0;
    collectParameters(pRootNode, p_pKeyVal, *p_pnKeyValNum, nSeen);
    return SNS_SUCCESS;
}

// The reports name the exported function, whose work this is.
#undef SNS_SIGNATURE
#define SNS_SIGNATURE "int getFctData(char*, KeyVal*, u32*)"

int getFctData(SnsXmlDocument& objDnaStyleDoc, bool bParsed, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    getDnaStyle(objDnaStyleDoc, bParsed);
    // Printed, the dynamic style would be an empty text, which does not
    // parse, exactly when nothing is left of the document.
    SNS_ASSERT_TEXT(objDnaStyleDoc.FirstChild() != nullptr,
                    "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)");

    if (p_pnKeyValNum == nullptr) return SNS_SUCCESS;
    *p_pnKeyValNum = 0;
    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    u32 nParamNum = 0;
    if (pRootNode != nullptr && p_pKeyVal != nullptr) {
        collectParameters(pRootNode, p_pKeyVal, *p_pnKeyValNum, nParamNum);
    }
    SNS_ASSERT(nParamNum <= SNS_MAX_KEYVAL_NUM, "parameters(%u), the first %d are taken, %u left out\n", nParamNum,
               SNS_MAX_KEYVAL_NUM, nParamNum - SNS_MAX_KEYVAL_NUM);

    // Every table's window is read by position from its first five entries.
    int nPos[POS_WINDOW_SIZE];
    schemeKeyPositions(p_pKeyVal, *p_pnKeyValNum, nPos);
    if (allPresent(nPos) &&
        !SNS_CHECK(schemeKeysLead(nPos), "scheme keys 8000 to 8004 at positions %d %d %d %d %d, moved to the head\n",
                   nPos[0], nPos[1], nPos[2], nPos[3], nPos[4])) {
        moveSchemeKeysFirst(p_pKeyVal, *p_pnKeyValNum, nPos);
    }
    return SNS_SUCCESS;
}

#undef SNS_SIGNATURE
#define SNS_SIGNATURE __PRETTY_FUNCTION__

SNS_API int getFctData(char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    SnsXmlDocument objStyleXmlDoc;
    const bool bParsed = objStyleXmlDoc.LoadMem(p_szStyle, TIXML_ENCODING_UTF8);
    return getFctData(objStyleXmlDoc, bParsed, p_pKeyVal, p_pnKeyValNum);
}
