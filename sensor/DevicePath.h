// Device paths on the machine that runs the library.
//
// The library names every file by its device path ("/mnt/mtd/...",
// "/hd1/...", "/tmp/...") and hands the platform the path that this file
// gives. On the camera the environment variable SENSOR_DEVICE_ROOT is unset
// and device paths are passed through as they are. On a development machine
// it names a folder below which every device path resolves ("/" or empty
// also passes through).
//
// The variable is read when init starts and, before the first init, at the
// first mapping; a mapping then only copies the root and the device path.
// A program that changes the variable does so before it calls init (and
// while no other library call runs): nothing the library does on its other
// calls touches the environment, so no thread of the host that changes it
// can catch the library reading it.
#ifndef SENSOR_DEVICEPATH_H
#define SENSOR_DEVICEPATH_H

#include <atomic>
#include <string>
#include <type_traits>

#include "MVFile.h"

// Reads SENSOR_DEVICE_ROOT again (init does, first of all).
void snsReadDeviceRoot();

// Calls fn(host path, context) with the host path of a device path. The
// host path lives on the stack for the call, in a buffer of the root's
// and the device path's length; with the root "/" fn gets the device path
// itself. A host path longer than PATH_MAX comes out empty, which no file
// operation accepts.
void snsWithHostPath(const char* devicePath, void (*fn)(const char* hostPath, void* context), void* context);

// The same for any callable: withHostPath(path, [&](const char* host) { ... })
// gives back what the callable gives.
template <typename Fn>
auto withHostPath(const char* devicePath, Fn&& fn) -> decltype(fn(devicePath)) {
    typedef decltype(fn(devicePath)) Result;
    if constexpr (std::is_void<Result>::value) {
        snsWithHostPath(
            devicePath, [](const char* hostPath, void* context) { (*static_cast<Fn*>(context))(hostPath); }, &fn);
    } else {
        struct Call {
            Fn* fn;
            Result result;
        } call{&fn, Result()};
        snsWithHostPath(
            devicePath,
            [](const char* hostPath, void* context) {
                Call* pCall = static_cast<Call*>(context);
                pCall->result = (*pCall->fn)(hostPath);
            },
            &call);
        return call.result;
    }
}

// The host path of a device path as a text, for the C library's file calls
// off the hot paths (rename, fsync, unlink, mkstemp, opendir).
std::string snsHostPath(const char* devicePath);

// access(2) on the host path of a device path.
int deviceAccess(const char* devicePath, int mode);

// The host path of one constant device path, mapped once for each root and
// kept for the life of the program (a path looked at very often).
class DeviceFixedPath {
public:
    explicit constexpr DeviceFixedPath(const char* devicePath) : m_szDevice(devicePath), m_pMapped(nullptr) {}
    DeviceFixedPath(const DeviceFixedPath&) = delete;
    DeviceFixedPath& operator=(const DeviceFixedPath&) = delete;
    const char* host();

    // The host path below one root (a list, newest first).
    struct Mapped {
        const Mapped* pNext;
        const void* pRoot;
        char szHost[1];
    };

private:
    const char* m_szDevice;
    std::atomic<const Mapped*> m_pMapped;  // one for each root met, never freed
};

// A file of the platform opened by its device path.
class DeviceFile : public MVFile {
public:
    bool open(const char* devicePath, int mode = MVFile::modeRead);
};

// The host path of a device path for a /bin/sh command line: the root is
// shell-quoted (a relative root as "./<root>", so that it cannot read as an
// option), the device path, which may carry glob characters, follows as it
// is. No root folder name can change what the command does. With the root
// "/" it is the device path.
std::string deviceShellPath(const char* devicePath);

#endif
