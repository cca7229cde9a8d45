// Dynamic style: the merged style adjusted to the defaults and allowed
// choices that the image-algorithm library reports at run time.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "ISensorController.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorStyleDoc.h"
#include "SensorXml.h"

namespace {

bool idMatches(const TiXmlElement* node, int cmd) {
    const char* id = node->Attribute("id");
    return id != nullptr && snsLeadingInt(id) == cmd;
}

// Number of usable entries of a range record: what the record can hold.
int itemCount(const ia_dynamic_params_attr_st* attr) {
    if (attr->items_cnt < 0) return 0;
    return attr->items_cnt > IA_DYNAMIC_ITEMS_MAX ? IA_DYNAMIC_ITEMS_MAX : attr->items_cnt;
}

bool itemAllowed(const ia_dynamic_params_attr_st* attr, int value) {
    const int n = itemCount(attr);
    for (int i = 0; i < n; ++i) {
        if (attr->item[i] == value) return true;
    }
    return false;
}

// The elements of root's tree that a walk for their id reaches (those
// with an id and no ancestor of the same id), in document order, with
// their ids read once: each walk is a scan of that list. The walks only
// remove elements; what goes is marked by its address before it goes.
class IdIndex {
public:
    explicit IdIndex(TiXmlElement* root) {
        if (root != nullptr) add(root, nullptr);
    }
    IdIndex(const IdIndex&) = delete;
    IdIndex& operator=(const IdIndex&) = delete;

    // The walk of forEachMatch below root, by the list.
    template <typename Visit>
    int forEach(int cmd, Visit visit) {
        for (const Entry& stEntry : m_vecReached) {
            if (stEntry.nId != cmd || stEntry.pNode == nullptr) continue;
            if (SNS_SUCCESS != visit(stEntry.pNode)) return -1;
        }
        return SNS_SUCCESS;
    }

    // Before node leaves the document: it and everything below it.
    void markGone(const TiXmlElement* node) {
        for (Entry& stEntry : m_vecReached)
            if (stEntry.pNode == node) stEntry.pNode = nullptr;
        for (const TiXmlElement* pChild = node->FirstChildElement(); pChild != nullptr;
             pChild = pChild->NextSiblingElement())
            markGone(pChild);
    }

private:
    struct Entry {
        TiXmlElement* pNode;  // null once removed
        int nId;
    };
    // The ids of the elements above one that have an id, nearest first.
    struct Ancestor {
        int nId;
        const Ancestor* pUp;
    };
    // Attribute("id") without its string comparisons: every element is asked.
    static const char* idOf(const TiXmlElement* node) {
        for (const TiXmlAttribute* pAttr = node->FirstAttribute(); pAttr != nullptr; pAttr = pAttr->Next()) {
            const char* szName = pAttr->Name();
            if (szName[0] == 'i' && szName[1] == 'd' && szName[2] == '\0') return pAttr->Value();
        }
        return nullptr;
    }
    // snsLeadingInt, without its library call for the usual short number.
    static int idValue(const char* szId) {
        int n = 0;
        for (int i = 0; i < 9; ++i) {
            if (szId[i] == '\0') return n;
            if (szId[i] < '0' || szId[i] > '9') break;
            n = n * 10 + (szId[i] - '0');
        }
        return snsLeadingInt(szId);
    }
    void add(TiXmlElement* node, const Ancestor* pAbove) {
        const char* szId = idOf(node);
        const Ancestor stThis{szId != nullptr ? idValue(szId) : 0, pAbove};
        if (szId != nullptr) {
            const Ancestor* pSame = pAbove;
            while (pSame != nullptr && pSame->nId != stThis.nId) pSame = pSame->pUp;
            if (pSame == nullptr) m_vecReached.push_back(Entry{node, stThis.nId});
            pAbove = &stThis;
        }
        for (TiXmlElement* pChild = node->FirstChildElement(); pChild != nullptr; pChild = pChild->NextSiblingElement())
            add(pChild, pAbove);
    }

    std::vector<Entry> m_vecReached;
};

int applyRange(TiXmlElement* node, int cmd, const ia_dynamic_params_attr_st* attr, IdIndex* pIds) {
    SNS_DBG("_________________cmd(%d) default(%d)__________________\n", cmd, attr->default_val);
    node->SetAttribute("value", attr->default_val);
    TiXmlElement* pNext = nullptr;
    for (TiXmlElement* pItem = node->FirstChildElement(); pItem != nullptr; pItem = pNext) {
        pNext = pItem->NextSiblingElement();
        const char* szIndex = pItem->Attribute("index");
        if (szIndex == nullptr) return -1;
        if (itemAllowed(attr, snsLeadingInt(szIndex))) continue;
        SNS_DBG("_________________delete comboitem(%s)__________________\n", szIndex);
        if (pIds != nullptr) pIds->markGone(pItem);
        node->RemoveChild(pItem);
    }
    return SNS_SUCCESS;
}

// The walk of the four tree functions: visit every element whose id is
// cmd, in document order, without searching below a match; the first
// visit that fails stops the whole walk. With an index (of node's tree)
// the walk is a scan of its list.
template <typename Visit>
int forEachMatch(TiXmlElement* node, int cmd, IdIndex* pIds, Visit visit) {
    if (pIds != nullptr) return pIds->forEach(cmd, visit);
    if (node == nullptr) return SNS_SUCCESS;
    if (idMatches(node, cmd)) return visit(node);
    for (TiXmlElement* pChild = node->FirstChildElement(); pChild != nullptr;
         pChild = pChild->NextSiblingElement()) {
        if (SNS_SUCCESS != forEachMatch(pChild, cmd, pIds, visit)) return -1;
    }
    return SNS_SUCCESS;
}

int adjustToRange(TiXmlElement* node, int cmd, const ia_dynamic_params_attr_st* attr, IdIndex* pIds) {
    return forEachMatch(node, cmd, pIds, [&](TiXmlElement* pMatch) {
        return attr != nullptr ? applyRange(pMatch, cmd, attr, pIds) : -1;
    });
}

int readValue(TiXmlElement* node, int cmd, int& value, IdIndex* pIds) {
    return forEachMatch(node, cmd, pIds, [&](TiXmlElement* pMatch) {
        const char* szValue = pMatch->Attribute("value");
        if (szValue != nullptr) value = snsLeadingInt(szValue);
        return SNS_SUCCESS;
    });
}

int findNode(TiXmlElement* node, int cmd, TiXmlElement*& result, IdIndex* pIds) {
    return forEachMatch(node, cmd, pIds, [&](TiXmlElement* pMatch) {
        result = pMatch;
        return SNS_SUCCESS;
    });
}

}  // namespace

SNS_API int doDnaStyle(TiXmlElement* node, int cmd, const ia_dynamic_params_attr_st* attr) {
    return adjustToRange(node, cmd, attr, nullptr);
}

SNS_API int getDnaValbyCmdId(TiXmlElement* node, int cmd, int& value) { return readValue(node, cmd, value, nullptr); }

SNS_API int getNodebyCmdId(TiXmlElement* node, int cmd, TiXmlElement*& result) {
    return findNode(node, cmd, result, nullptr);
}

SNS_API int ModifyNodebyCmdId(TiXmlElement* node, int cmd) {
    return forEachMatch(node, cmd, nullptr, [&](TiXmlElement* pMatch) {
        // Highlight and backlight compensation exclude each other.
        if (static_cast<int>(KEY_HLC_SWITCH) == cmd)
            pMatch->SetAttribute("enable_list", "128");
        else if (static_cast<int>(KEY_BLC_SWITCH) == cmd)
            pMatch->SetAttribute("enable_list", "112");
        return SNS_SUCCESS;
    });
}

// The reports name the exported function, whose work this is.
#undef SNS_SIGNATURE
#define SNS_SIGNATURE "int getDnaStyle(const char*, std::string&)"

int getDnaStyle(SnsXmlDocument& objStyleXmlDoc, bool bParsed) {
    ia_dynamic_params_cmds_st dnaCmdList;
    ia_dynamic_params_attr_st dnaParamList;
    memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    memset(&dnaParamList, 0, sizeof(dnaParamList));
    SNS_ASSERT(SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList)));

    SNS_ASSERT_TEXT(bParsed, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)");
    // Every walk below tells the elements by the ids read here.
    IdIndex objIds(objStyleXmlDoc.RootElement());

    SNS_DBG("dnaCmdList.cmd_cnt(%d)\n", dnaCmdList.cmd_cnt);
    // The list holds no more than its capacity, whatever the count says.
    int nCmdCnt = dnaCmdList.cmd_cnt;
    if (!SNS_CHECK(dnaCmdList.cmd_cnt <= IA_DYNAMIC_CMDS_MAX, "dnaCmdList.cmd_cnt(%d)\n", dnaCmdList.cmd_cnt))
        nCmdCnt = IA_DYNAMIC_CMDS_MAX;

    for (int i = 0; i < nCmdCnt; ++i) {
        const int cmd = dnaCmdList.cmd_list[i];
        SNS_DBG("dnaCmdList.cmd_list[%d] = cmd(%d)\n", i, cmd);
        memset(&dnaParamList, 0, sizeof(dnaParamList));
        // Without its own range record a command is left as the style has it.
        if (!SNS_CHECK(SNS_SUCCESS == ia_ioctrl((ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))))
            continue;
        if (!SNS_CHECK(dnaParamList.items_cnt <= IA_DYNAMIC_ITEMS_MAX, "cmd(%d) dnaParamList.items_cnt(%d)\n", cmd,
                       dnaParamList.items_cnt))
            dnaParamList.items_cnt = IA_DYNAMIC_ITEMS_MAX;

        if (static_cast<int>(KEY_MAX_SHUTTER) == cmd || static_cast<int>(KEY_FIX_SHUTTER) == cmd) {
            // The style's own shutter stays the default when the range allows
            // it; 100 in the style leaves the choice to the library.
            int nVal = 0;
            readValue(objStyleXmlDoc.RootElement(), cmd, nVal, &objIds);
            if (100 != nVal) {
                // The command's lines go out in one piece: a console takes
                // every write as a system call. Room for the heading and a
                // line per item, each number at its longest.
                char szLines[72 + 66 * IA_DYNAMIC_ITEMS_MAX];
                int nLen = snprintf(szLines, sizeof(szLines), "dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n",
                                    i, dnaParamList.items_cnt);
                for (int j = 0; j < dnaParamList.items_cnt; ++j) {
                    nLen += snprintf(szLines + nLen, sizeof(szLines) - nLen, " dnaParamList.item[%d] = %d nVal = %d \n",
                                     j, dnaParamList.item[j], nVal);
                    if (nVal == dnaParamList.item[j]) {
                        dnaParamList.default_val = nVal;
                        break;
                    }
                }
                printf("%s", szLines);
            }
        }
        SNS_ASSERT_TEXT(
            SNS_SUCCESS == adjustToRange(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList, &objIds),
            "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)");
    }

    // WDR is offered: the notice that it is not available goes.
    if (g_bShowWDRFalg) {
        TiXmlElement* pWdrNode = nullptr;
        findNode(objStyleXmlDoc.RootElement(), 0, pWdrNode, &objIds);
        if (pWdrNode != nullptr) {
            // The root element stays (DeleteNode leaves it).
            if (pWdrNode->Parent() != nullptr && pWdrNode->Parent()->ToElement() != nullptr) objIds.markGone(pWdrNode);
            DeleteNode(objStyleXmlDoc.RootElement(), pWdrNode);
        }
    }

    return SNS_SUCCESS;
}

#undef SNS_SIGNATURE
#define SNS_SIGNATURE __PRETTY_FUNCTION__

SNS_API int getDnaStyle(const char* szStyle, std::string& out) {
    SnsXmlDocument objStyleXmlDoc;
    const bool bParsed = objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8);
    getDnaStyle(objStyleXmlDoc, bParsed);
    out = objStyleXmlDoc.toText();
    return SNS_SUCCESS;
}
