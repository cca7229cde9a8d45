// Device paths -> host paths, below the root that SENSOR_DEVICE_ROOT names.
#include "DevicePath.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char* const kRootVariable = "SENSOR_DEVICE_ROOT";

// The roots read so far. A mapping on another thread may still copy an
// older one, so none is freed; a root read again unchanged is not kept twice.
struct RootStore {
    std::mutex objMutex;
    std::vector<std::unique_ptr<std::string>> vecRoots;
};

RootStore& rootStore() {
    // Never destroyed: a thread may still map a path while the process exits.
    static RootStore& objStore = *new RootStore;
    return objStore;
}

std::atomic<const std::string*> g_pRoot(nullptr);

const std::string* readRoot() {
    const char* szRoot = getenv(kRootVariable);
    size_t nLength = szRoot != nullptr ? strlen(szRoot) : 0;
    while (nLength > 0 && szRoot[nLength - 1] == '/') --nLength;
    std::string strRoot(szRoot != nullptr ? szRoot : "", nLength);

    RootStore& objStore = rootStore();
    std::lock_guard<std::mutex> lock(objStore.objMutex);
    for (const std::unique_ptr<std::string>& pRoot : objStore.vecRoots) {
        if (*pRoot == strRoot) return pRoot.get();
    }
    objStore.vecRoots.emplace_back(new std::string(strRoot));
    return objStore.vecRoots.back().get();
}

const std::string& currentRoot() {
    const std::string* pRoot = g_pRoot.load(std::memory_order_acquire);
    if (pRoot != nullptr) return *pRoot;
    const std::string* pRead = readRoot();
    // Two first mappings at once read the same root; either is kept.
    if (g_pRoot.compare_exchange_strong(pRoot, pRead, std::memory_order_acq_rel)) return *pRead;
    return *pRoot;
}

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

void snsReadDeviceRoot() { g_pRoot.store(readRoot(), std::memory_order_release); }

SnsDeviceRoot snsDeviceRoot() {
    const std::string& strRoot = currentRoot();
    return SnsDeviceRoot{strRoot.c_str(), strRoot.size()};
}

std::string snsHostPath(const char* devicePath) {
    return withHostPath(devicePath, [](const char* szHost) { return std::string(szHost); });
}

int deviceAccess(const char* devicePath, int mode) {
    return withHostPath(devicePath, [mode](const char* szHost) { return access(szHost, mode); });
}

bool DeviceFile::open(const char* devicePath, int mode) {
    return withHostPath(devicePath, [this, mode](const char* szHost) { return MVFile::open(szHost, mode); });
}

std::string deviceShellPath(const char* devicePath) {
    std::string strPath = devicePath != nullptr ? devicePath : "";
    const std::string& strRootRead = currentRoot();
    if (strRootRead.empty()) return strPath;
    std::string strRoot = strRootRead;
    if (strRoot[0] != '/') strRoot = "./" + strRoot;
    return shellQuote(strRoot) + (strPath[0] == '/' ? "" : "/") + strPath;
}
