// The device root of development machines, kept in SENSOR_DEVICE_ROOT.
#include "DeviceRoot.h"

#include <stdlib.h>

namespace {

const char* const kRootVariable = "SENSOR_DEVICE_ROOT";

// "/" for an empty text; no trailing slash otherwise.
std::string normaliseRoot(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r[r.size() - 1] == '/') r.erase(r.size() - 1);
    if (r.empty()) r = "/";
    return r;
}

}  // namespace

namespace DeviceRoot {

void set(const std::string& root) { setenv(kRootVariable, normaliseRoot(root).c_str(), 1); }

std::string get() {
    const char* env = getenv(kRootVariable);
    return normaliseRoot(env != nullptr ? env : "");
}

std::string hostPath(const std::string& devicePath) {
    std::string root = get();
    if (root == "/") return devicePath;
    if (!devicePath.empty() && devicePath[0] == '/') return root + devicePath;
    return root + "/" + devicePath;
}

}  // namespace DeviceRoot
