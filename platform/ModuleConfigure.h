// Module configuration handed to the controller by the host, and the
// parser of the module configuration file.
//
// File format (XML, read by ModuleConfigureParser::parse):
//   <moduleConfig>
//     <module hardwareModel="IPC-B12" hardwareCode="0x21" id="3"
//             parameters="..." detail="(max_scheme=4)(isInfrared=1)"/>
//     ...
//   </moduleConfig>
// parse() lists, in document order, every <module> whose hardwareModel and
// hardwareCode equal the ones asked for; an absent attribute matches any
// value, so a <module> without both matches any device. id is a decimal
// (or 0x-prefixed hexadecimal) number, 0 when absent; absent parameters and
// detail are empty texts. The root element must be <moduleConfig>.
#ifndef PLATFORM_MODULECONFIGURE_H
#define PLATFORM_MODULECONFIGURE_H

#include <list>
#include <string>

class ModuleConfigure {
public:
    ModuleConfigure();
    // For hosts and tests on a development machine; the camera's platform
    // offers the setters, which is what the library uses.
    ModuleConfigure(int moduleId, const std::string& parameters, const std::string& detail);

    int getModuleId() const { return m_nModuleId; }
    const std::string& getParameters() const { return m_strParameters; }
    const std::string& getDetail() const { return m_strDetail; }
    void setModuleId(int id) { m_nModuleId = id; }
    void setParameters(const std::string& text) { m_strParameters = text; }
    void setDetail(const std::string& text) { m_strDetail = text; }

private:
    int m_nModuleId;
    std::string m_strParameters;
    std::string m_strDetail;
};

class ModuleConfigureParser {
public:
    // True when the file was read as such a
    // document (even with no match); the list gets the matching modules
    // appended. False for a missing or malformed file.
    static bool parse(const std::string& path, const std::string& hardwareModel,
                      const std::string& hardwareCode, std::list<ModuleConfigure>& modules);
};

#endif
