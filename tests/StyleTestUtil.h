// Helpers of the file and style tests: the sample device's files and
// small readers of style documents.
#ifndef TESTS_STYLETESTUTIL_H
#define TESTS_STYLETESTUTIL_H

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SensorFile.h"
#include "SensorTypes.h"

// A file of the sample device tree (device/ of the source tree), by its
// device path; "" when missing.
inline std::string sampleDeviceFile(const std::string& devicePath) {
    std::ifstream in(std::string(SNS_SOURCE_DIR) + "/device" + devicePath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char kSampleStyle[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char kSampleDomeStyle[] = "/hd1/moduleConfig/sensorConfig/style/Style_dome.xml";
const char kSampleDiversity[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
const char kSampleDomeDiversity[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml";

// Entries of a table of the sample device, as the library reads them from
// its style (fctdata_test states the number once).
inline size_t sampleTableSize() {
    std::string style = sampleDeviceFile(kSampleStyle);
    std::vector<char> text(style.begin(), style.end());
    text.push_back('\0');
    std::vector<KeyVal> table(SNS_MAX_KEYVAL_NUM);
    u32 n = 0;
    return getFctData(text.data(), table.data(), &n) == SNS_SUCCESS ? n : 0;
}

// A parsed copy of a style text; fails the test when it does not parse.
struct ParsedStyle {
    TiXmlDocument doc;
    explicit ParsedStyle(const std::string& text) {
        doc.Parse(text.c_str(), 0, TIXML_ENCODING_UTF8);
        EXPECT_FALSE(doc.Error()) << doc.ErrorDesc() << "\n" << text;
    }
    TiXmlElement* root() { return doc.RootElement(); }
};

// Elements in document order whose "id" reads as id.
inline void elementsWithId(TiXmlElement* node, int id, std::vector<TiXmlElement*>& out) {
    for (; node != nullptr; node = node->NextSiblingElement()) {
        const char* text = node->Attribute("id");
        if (text != nullptr && atoi(text) == id) out.push_back(node);
        elementsWithId(node->FirstChildElement(), id, out);
    }
}

inline std::vector<TiXmlElement*> elementsWithId(TiXmlElement* root, int id) {
    std::vector<TiXmlElement*> out;
    if (root != nullptr) {
        const char* text = root->Attribute("id");
        if (text != nullptr && atoi(text) == id) out.push_back(root);
        elementsWithId(root->FirstChildElement(), id, out);
    }
    return out;
}

inline std::string attr(const TiXmlElement* e, const char* name) {
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? v : "<none>";
}

// "index" texts of an element's children in order.
inline std::vector<int> itemIndices(const TiXmlElement* e) {
    std::vector<int> out;
    for (const TiXmlElement* c = e ? e->FirstChildElement() : nullptr; c; c = c->NextSiblingElement())
        out.push_back(c->Attribute("index") ? atoi(c->Attribute("index")) : -1);
    return out;
}

// "key" attributes of the root's children in order.
inline std::vector<std::string> tabKeys(TiXmlElement* root) {
    std::vector<std::string> out;
    for (TiXmlElement* t = root ? root->FirstChildElement() : nullptr; t; t = t->NextSiblingElement())
        out.push_back(attr(t, "key"));
    return out;
}

#endif
