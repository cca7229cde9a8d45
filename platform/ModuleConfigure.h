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
// hardwareCode equal the ones asked for; a <module> without these two
// attributes matches any device.
#ifndef PLATFORM_MODULECONFIGURE_H
#define PLATFORM_MODULECONFIGURE_H

#include <list>
#include <string>

class ModuleConfigure {
public:
    ModuleConfigure();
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
    // path is a device path. True when the file was read; the list gets
    // the matching modules appended.
    static bool parse(const std::string& path, const std::string& hardwareModel,
                      const std::string& hardwareCode, std::list<ModuleConfigure>& modules);
};

#endif
