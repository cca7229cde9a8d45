// Factory machine information and its INI parser (format in MachineInfo.h).
#include "MachineInfo.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "MVFile.h"

// Reads a machine description line by line as name=value pairs and fills a MachineInfo from the
// three keys it knows. Text passes through trim, and the device type through parseDecimal as well;
// success depends on that number alone.
MachineInfo::MachineInfo() : m_nDeviceType(0) {}

namespace {

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    std::string::size_type b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    std::string::size_type e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// The whole text must be a decimal number: "12" gives 12, while "12a" fails because end stops at
// the a. On failure out keeps its old value.
bool parseDecimal(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

bool SystemInfoParser::parseMachineInfo(const std::string& path, MachineInfo& info) {
    MVFile file;
    if (!file.open(path.c_str(), MVFile::modeRead)) return false;
    FILE* f = file.getFileHandle();
    bool bType = false;
    for (;;) {
        if (feof(f) || ferror(f)) break;
        std::string line = trim(file.ReadOneLine(f));
        // Section headers are passed over like comments, so a key counts the same under any
        // section.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        std::string::size_type eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (name == "deviceType") {
            int type = 0;
            if (parseDecimal(value, type)) {
                info.setDeviceType(type);
                bType = true;
            }
        } else if (name == "hardwareModel") {
            info.setHardwareModel(value);
        } else if (name == "hardwareCode") {
            info.setHardwareCode(value);
        }
    }
    // The model and code may already be stored in info when this is false.
    return bType;
}
