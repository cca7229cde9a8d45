// Device paths -> host paths, from SENSOR_DEVICE_ROOT.
#include "DevicePath.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char* const kRootVariable = "SENSOR_DEVICE_ROOT";

// The root in use and its length without trailing slashes; 0 means the
// paths pass through (unset, empty or "/").
const char* deviceRoot(size_t& nLength) {
    const char* szRoot = getenv(kRootVariable);
    nLength = szRoot != nullptr ? strlen(szRoot) : 0;
    while (nLength > 0 && szRoot[nLength - 1] == '/') --nLength;
    return szRoot;
}

// "/" between the root and a device path that lacks it.
const char* separatorBefore(const char* devicePath) { return devicePath[0] == '/' ? "" : "/"; }

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

}  // namespace

DevicePath::DevicePath(const char* devicePath) : m_szPath(devicePath != nullptr ? devicePath : "") {
    m_szBuffer[0] = '\0';
    if (m_szPath[0] == '\0') return;  // names no file, below any root
    size_t nRoot = 0;
    const char* szRoot = deviceRoot(nRoot);
    if (nRoot == 0) return;
    int n = snprintf(m_szBuffer, sizeof(m_szBuffer), "%.*s%s%s", static_cast<int>(nRoot), szRoot,
                     separatorBefore(m_szPath), m_szPath);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(m_szBuffer)) m_szBuffer[0] = '\0';
    m_szPath = m_szBuffer;
}

std::string deviceShellPath(const char* devicePath) {
    std::string strPath = devicePath != nullptr ? devicePath : "";
    size_t nRoot = 0;
    const char* szRoot = deviceRoot(nRoot);
    if (nRoot == 0) return strPath;
    std::string strRoot(szRoot, nRoot);
    if (strRoot[0] != '/') strRoot = "./" + strRoot;
    return shellQuote(strRoot) + separatorBefore(strPath.c_str()) + strPath;
}

int deviceAccess(const char* devicePath, int mode) { return access(DevicePath(devicePath).c_str(), mode); }
