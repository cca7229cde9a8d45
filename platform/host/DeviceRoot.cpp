// Device paths -> host paths.
#include "DeviceRoot.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex g_rootMutex;
bool g_bRootSet = false;
// Never destroyed: reports may map paths while the process exits.
std::string& g_strRoot = *new std::string;

// "/" for an empty text; no trailing slash otherwise.
std::string normaliseRoot(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r[r.size() - 1] == '/') r.erase(r.size() - 1);
    if (r.empty()) r = "/";
    return r;
}

std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    q += "'";
    return q;
}

std::string withLeadingSlash(const std::string& devicePath) {
    if (!devicePath.empty() && devicePath[0] == '/') return devicePath;
    return "/" + devicePath;
}

}  // namespace

namespace DeviceRoot {

void set(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_strRoot = normaliseRoot(root);
    g_bRootSet = true;
}

void reset() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_bRootSet = false;
    g_strRoot.clear();
}

std::string get() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (!g_bRootSet) {
        // Read once: the environment is not touched again, so later
        // setenv calls of the program cannot race with this read.
        const char* env = getenv("SENSOR_DEVICE_ROOT");
        g_strRoot = normaliseRoot(env ? env : "");
        g_bRootSet = true;
    }
    return g_strRoot;
}

std::string hostPath(const std::string& devicePath) {
    std::string root = get();
    if (root == "/") return devicePath;
    return root + withLeadingSlash(devicePath);
}

std::string shellPath(const std::string& devicePath) {
    std::string root = get();
    if (root == "/") return devicePath;
    // A relative root such as "-x" must not read as a command option.
    if (root[0] != '/') root = "./" + root;
    return shellQuote(root) + withLeadingSlash(devicePath);
}

}  // namespace DeviceRoot

int sy_access(const char* devicePath, int mode) {
    if (devicePath == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return access(DeviceRoot::hostPath(devicePath).c_str(), mode);
}
