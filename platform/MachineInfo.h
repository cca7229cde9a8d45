// Factory machine information and its parser.
//
// File format (INI, read by SystemInfoParser::parseMachineInfo): one
// "name=value" per line; blank lines, lines starting with '#' or ';' and
// "[section]" lines are ignored; blanks around names and values are
// dropped; a later line overrides an earlier one. Names read: deviceType
// (a decimal number), hardwareModel, hardwareCode; others are ignored.
// The file must hold a valid deviceType to count as parsed; the fields
// found are filled in either way.
#ifndef PLATFORM_MACHINEINFO_H
#define PLATFORM_MACHINEINFO_H

#include <string>

class MachineInfo {
public:
    MachineInfo();
    int getDeviceType() const { return m_nDeviceType; }  // 0 until parsed
    const std::string& getHardwareModel() const { return m_strHardwareModel; }
    const std::string& getHardwareCode() const { return m_strHardwareCode; }
    void setDeviceType(int type) { m_nDeviceType = type; }
    void setHardwareModel(const std::string& text) { m_strHardwareModel = text; }
    void setHardwareCode(const std::string& text) { m_strHardwareCode = text; }

private:
    int m_nDeviceType;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

class SystemInfoParser {
public:
    static bool parseMachineInfo(const std::string& path, MachineInfo& info);
};

class DeviceType {
public:
    DeviceType() : m_nId(0) {}
    void setDeviceTypeId(int id) { m_nId = id; }
    int getDeviceTypeId() const { return m_nId; }

private:
    int m_nId;
};

#endif
