// Module configuration and its file parser (format in ModuleConfigure.h).
#include "ModuleConfigure.h"

#include <stdlib.h>

#include <tinyxml.h>

// Reads the module elements of an XML file and appends a ModuleConfigure for each one that fits
// the given hardware model and code. The attribute checks choose the elements, parseId turns the
// id text into a number, and the results keep the file's order.
ModuleConfigure::ModuleConfigure() : m_nModuleId(0) {}

ModuleConfigure::ModuleConfigure(int moduleId, const std::string& parameters, const std::string& detail)
    : m_nModuleId(moduleId), m_strParameters(parameters), m_strDetail(detail) {}

namespace {

// An attribute that is absent matches any value.
bool attributeMatches(const TiXmlElement* e, const char* name, const std::string& wanted) {
    const char* v = e->Attribute(name);
    return v == nullptr || wanted == v;
}

// Decimal, or hexadecimal with "0x": a leading zero is not octal.
int parseId(const char* text) {
    if (text == nullptr) return 0;
    const bool bHex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "0x1F" gives 31 and "010" gives 10; text after the digits is ignored.
    return static_cast<int>(strtol(text, nullptr, bHex ? 16 : 10));
}

}  // namespace

bool ModuleConfigureParser::parse(const std::string& path, const std::string& hardwareModel,
                                  const std::string& hardwareCode, std::list<ModuleConfigure>& modules) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) return false;
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::string(root->Value()) != "moduleConfig") return false;
    for (const TiXmlElement* e = root->FirstChildElement("module"); e != nullptr;
         e = e->NextSiblingElement("module")) {
        // Both attributes must fit, so an element with neither applies to all hardware.
        if (!attributeMatches(e, "hardwareModel", hardwareModel) ||
            !attributeMatches(e, "hardwareCode", hardwareCode))
            continue;
        const char* parameters = e->Attribute("parameters");
        const char* detail = e->Attribute("detail");
        modules.push_back(ModuleConfigure(parseId(e->Attribute("id")), parameters ? parameters : "",
                                          detail ? detail : ""));
    }
    // A file with no fitting module still counts as parsed; modules is then left as it was.
    return true;
}
