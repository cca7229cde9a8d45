// Device paths -> host paths, below the root that SENSOR_DEVICE_ROOT names.
#include "DevicePath.h"

#include <alloca.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

const char* const kRootVariable = "SENSOR_DEVICE_ROOT";

// One root read: its text without trailing slashes (length 0 passes paths
// through). A mapping on another thread may still copy an older root, so
// none is freed; a root read again unchanged is found in the list.
struct RootNode {
    const RootNode* pNext;
    size_t nLength;
    char szText[1];
};

std::atomic<const RootNode*> g_pRoots(nullptr);  // every root read so far
std::atomic<const RootNode*> g_pRoot(nullptr);   // the root in use

const RootNode* readRoot() {
    const char* szRoot = getenv(kRootVariable);
    if (szRoot == nullptr) szRoot = "";
    size_t nLength = strlen(szRoot);
    while (nLength > 0 && szRoot[nLength - 1] == '/') --nLength;

    const RootNode* pHead = g_pRoots.load(std::memory_order_acquire);
    for (const RootNode* p = pHead; p != nullptr; p = p->pNext) {
        if (p->nLength == nLength && 0 == memcmp(p->szText, szRoot, nLength)) return p;
    }
    RootNode* pNode = static_cast<RootNode*>(malloc(sizeof(RootNode) + nLength));
    if (pNode == nullptr) return pHead;
    memcpy(pNode->szText, szRoot, nLength);
    pNode->szText[nLength] = '\0';
    pNode->nLength = nLength;
    pNode->pNext = pHead;
    while (!g_pRoots.compare_exchange_weak(pHead, pNode, std::memory_order_acq_rel)) pNode->pNext = pHead;
    return pNode;
}

const RootNode kNoRoot = {nullptr, 0, {'\0'}};

const RootNode& currentRoot() {
    const RootNode* pRoot = g_pRoot.load(std::memory_order_acquire);
    if (pRoot != nullptr) return *pRoot;
    const RootNode* pRead = readRoot();
    if (pRead == nullptr) return kNoRoot;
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

void snsReadDeviceRoot() {
    const RootNode* pRead = readRoot();
    if (pRead != nullptr) g_pRoot.store(pRead, std::memory_order_release);
}

void snsWithHostPath(const char* devicePath, void (*fn)(const char*, void*), void* context) {
    if (devicePath == nullptr) devicePath = "";
    const RootNode& objRoot = currentRoot();
    const size_t nRoot = objRoot.nLength;
    // An empty path names no file, below any root.
    if (nRoot == 0 || devicePath[0] == '\0') return fn(devicePath, context);
    const size_t nPath = strlen(devicePath);
    const size_t nSeparator = devicePath[0] == '/' ? 0 : 1;
    const size_t nBytes = nRoot + nSeparator + nPath + 1;
    if (nBytes > PATH_MAX) return fn("", context);
    char* szHost = static_cast<char*>(alloca(nBytes));
    memcpy(szHost, objRoot.szText, nRoot);
    szHost[nRoot] = '/';
    memcpy(szHost + nRoot + nSeparator, devicePath, nPath + 1);
    fn(szHost, context);
}

std::string snsHostPath(const char* devicePath) {
    return withHostPath(devicePath, [](const char* szHost) { return std::string(szHost); });
}

int deviceAccess(const char* devicePath, int mode) {
    return withHostPath(devicePath, [mode](const char* szHost) { return access(szHost, mode); });
}

namespace {

// A new mapping of devicePath below the root, put at the head of the list.
// Apart from host(), so that the look-up takes no frame of its own.
__attribute__((noinline)) const char* addMapping(std::atomic<const DeviceFixedPath::Mapped*>& head,
                                                 const char* devicePath, const RootNode& objRoot) {
    std::string strHost = snsHostPath(devicePath);
    DeviceFixedPath::Mapped* pNew = static_cast<DeviceFixedPath::Mapped*>(malloc(sizeof(*pNew) + strHost.size()));
    if (pNew == nullptr) return "";
    pNew->pRoot = &objRoot;
    memcpy(pNew->szHost, strHost.c_str(), strHost.size() + 1);
    const DeviceFixedPath::Mapped* pHead = head.load(std::memory_order_acquire);
    do pNew->pNext = pHead;
    while (!head.compare_exchange_weak(pHead, pNew, std::memory_order_acq_rel));
    return pNew->szHost;
}

}  // namespace

const char* DeviceFixedPath::host() {
    // The root once read, without the call.
    const RootNode* pRoot = g_pRoot.load(std::memory_order_acquire);
    const RootNode& objRoot = pRoot != nullptr ? *pRoot : currentRoot();
    if (objRoot.nLength == 0) return m_szDevice;
    for (const Mapped* p = m_pMapped.load(std::memory_order_acquire); p != nullptr; p = p->pNext) {
        if (p->pRoot == &objRoot) return p->szHost;
    }
    return addMapping(m_pMapped, m_szDevice, objRoot);
}

bool DeviceFile::open(const char* devicePath, int mode) {
    return withHostPath(devicePath, [this, mode](const char* szHost) { return MVFile::open(szHost, mode); });
}

std::string deviceShellPath(const char* devicePath) {
    std::string strPath = devicePath != nullptr ? devicePath : "";
    const RootNode& objRoot = currentRoot();
    if (objRoot.nLength == 0) return strPath;
    std::string strRoot(objRoot.szText, objRoot.nLength);
    if (strRoot[0] != '/') strRoot = "./" + strRoot;
    return shellQuote(strRoot) + (strPath[0] == '/' ? "" : "/") + strPath;
}
