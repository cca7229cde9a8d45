// Style merge: the base style edited tab by tab by the rules of the style
// diversity whose conditions the module's detail text meets.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorStyleDoc.h"
#include "SensorXml.h"

namespace {

// Detail field values are read into buffers of this size, terminator
// included.
const size_t kDetailValueSize = 10;

bool hasKey(const TiXmlElement* tab, const char* tab_key) {
    const char* key = tab->Attribute("key");
    return key != nullptr && 0 == strcmp(key, tab_key);
}

}  // namespace

SNS_API int getDetailFieldToStr(const char* detail, const char* name, char* value) {
    if (detail == nullptr || name == nullptr || value == nullptr) return -1;
    const char* pName = strstr(detail, name);
    if (pName == nullptr) return -1;
    const char* pEq = strchr(pName, '=');
    if (pEq == nullptr) return -1;
    const char* pEnd = strchr(pEq, ')');
    if (pEnd == nullptr) return -1;
    size_t nLen = static_cast<size_t>(pEnd - pEq - 1);
    // Longer values are cut: the caller's buffer keeps its terminator.
    if (nLen > kDetailValueSize - 1) nLen = kDetailValueSize - 1;
    memcpy(value, pEq + 1, nLen);
    return 0;
}

SNS_API int getDetailFieldTou32(const char* detail, const char* name, u32* value) {
    char szValue[kDetailValueSize];
    memset(szValue, 0, sizeof(szValue));
    if (0 != getDetailFieldToStr(detail, name, szValue)) return -1;
    if (value != nullptr) *value = static_cast<u32>(snsLeadingInt(szValue));
    return 0;
}

SNS_API int DeleteNode(TiXmlElement* root, TiXmlElement* node) {
    if (root == nullptr || node == nullptr) return -1;
    TiXmlNode* parent = node->Parent();
    // The root element hangs below the document and stays.
    if (parent != nullptr && parent->ToElement() != nullptr) parent->RemoveChild(node);
    return 0;
}

SNS_API int updateStyleTab(TiXmlDocument* doc_style, const char* op, const char* tab_key,
                           const TiXmlElement* content) {
    TiXmlElement* tab_node = nullptr;
    TiXmlElement* pRoot = doc_style != nullptr ? doc_style->RootElement() : nullptr;
    if (pRoot != nullptr) tab_node = pRoot->FirstChildElement();
    SNS_ASSERT_TEXT(NULL != tab_node, "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())");
    if (tab_node == nullptr || op == nullptr || tab_key == nullptr) return SNS_SUCCESS;

    for (; tab_node != nullptr; tab_node = tab_node->NextSiblingElement()) {
        if (!hasKey(tab_node, tab_key)) continue;
        if (0 == strcmp(op, "Modify")) {
            // Without a replacement the tab stays as it is.
            if (content != nullptr && pRoot->InsertAfterChild(tab_node, *content) != nullptr)
                pRoot->RemoveChild(tab_node);
        } else if (0 == strcmp(op, "AddAfter")) {
            if (content != nullptr) pRoot->InsertAfterChild(tab_node, *content);
        } else if (0 == strcmp(op, "Delete")) {
            pRoot->RemoveChild(tab_node);
        }
        break;
    }
    return SNS_SUCCESS;
}

// The reports name the exported function, whose work this is.
#undef SNS_SIGNATURE
#define SNS_SIGNATURE "int mergeStyle(ModuleConfig*, char**, char*)"

int mergeStyle(ModuleConfig* config, char** ui_style, char* ui_styleDiversity, SnsXmlDocument& doc_style) {
    doc_style.Clear();
    if (ui_style == nullptr) return SNS_SUCCESS;
    const char* szDetail = config != nullptr ? config->szDetail : "";

    // A late error loses only what follows it (both documents are made to
    // keep what parsed).
    SnsXmlDocument doc_style_div(SnsXmlDocument::keepOnError);
    SNS_ASSERT(doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8));
    SNS_ASSERT(doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8));

    TiXmlElement* node_first = nullptr;
    TiXmlElement* node_second = nullptr;
    SNS_ASSERT(NULL != (node_first = doc_style_div.RootElement()));
    for (; node_first != nullptr; node_first = node_first->NextSiblingElement()) {
        for (const TiXmlAttribute* modi_attr = node_first->FirstAttribute(); modi_attr != nullptr;
             modi_attr = modi_attr->Next()) {
            char nVal[kDetailValueSize];
            memset(nVal, 0, sizeof(nVal));
            SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
            if (0 != getDetailFieldToStr(szDetail, modi_attr->Name(), nVal) ||
                nullptr == strstr(modi_attr->Value(), nVal)) {
                SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n", modi_attr->Name(),
                        modi_attr->Value(), nVal);
                continue;
            }
            SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
            if (SNS_CHECK(NULL != (node_second = node_first->FirstChildElement()))) {
                for (; node_second != nullptr; node_second = node_second->NextSiblingElement()) {
                    SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                            modi_attr->Value());
                    updateStyleTab(&doc_style, node_second->Value(), node_second->Attribute("tab_key"),
                                   node_second->FirstChildElement());
                    SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(),
                            modi_attr->Value());
                }
            }
            // A rule applies once, however many of its conditions hold.
            break;
        }
    }

    // The merged text comes from the document itself. The file is only a
    // copy for inspection: it lives in a folder that anyone may write, so
    // it is replaced as a whole (never written through a planted link)
    // and never read back.
    // Kept compact: every request of the UI style parses it again.
    std::string strMerged = doc_style.toCompactText();
    char szMergeFile[] = SNS_MERGE_STYLE_FILE;
    saveToFile(szMergeFile, const_cast<char*>(strMerged.data()), static_cast<INT64>(strMerged.size()));
    SNS_INFO_C(35, "%s\n", strMerged.c_str());
    // Nothing came out of the merge: the style is an empty text.
    SNS_ASSERT_TEXT(!strMerged.empty(), "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0");

    char* pBlock = static_cast<char*>(realloc(*ui_style, strMerged.size() + 1));
    if (SNS_CHECK(NULL != pBlock, "file_len(%d)\n", static_cast<int>(strMerged.size()))) {
        // With its terminator.
        memcpy(pBlock, strMerged.c_str(), strMerged.size() + 1);
        *ui_style = pBlock;
    } else {
        // The stored style is not the merged one.
        doc_style.Clear();
    }
    return SNS_SUCCESS;
}

#undef SNS_SIGNATURE
#define SNS_SIGNATURE __PRETTY_FUNCTION__

SNS_API int mergeStyle(ModuleConfig* config, char** ui_style, char* ui_styleDiversity) {
    SnsXmlDocument doc_style(SnsXmlDocument::keepOnError);
    return mergeStyle(config, ui_style, ui_styleDiversity, doc_style);
}
