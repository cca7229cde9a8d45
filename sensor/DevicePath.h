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

#include <alloca.h>
#include <limits.h>
#include <string.h>

#include <string>

#include "MVFile.h"

// Reads SENSOR_DEVICE_ROOT again (init does, first of all).
void snsReadDeviceRoot();

// The root in use without trailing slashes; length 0 passes paths through.
struct SnsDeviceRoot {
    const char* text;
    size_t length;
};
SnsDeviceRoot snsDeviceRoot();

// Calls fn with the host path of a device path and gives back what fn
// gives. The host path lives on the stack for the call, in a buffer of
// the root's and the device path's length; with the root "/" fn gets the
// device path itself. A host path longer than PATH_MAX comes out empty,
// which no file operation accepts.
template <typename Fn>
auto withHostPath(const char* devicePath, Fn&& fn) -> decltype(fn(devicePath)) {
    if (devicePath == nullptr) devicePath = "";
    const SnsDeviceRoot root = snsDeviceRoot();
    // An empty path names no file, below any root.
    if (root.length == 0 || devicePath[0] == '\0') return fn(devicePath);
    const size_t nPath = strlen(devicePath);
    const size_t nSeparator = devicePath[0] == '/' ? 0 : 1;
    const size_t nBytes = root.length + nSeparator + nPath + 1;
    if (nBytes > PATH_MAX) return fn("");
    char* szHost = static_cast<char*>(alloca(nBytes));
    memcpy(szHost, root.text, root.length);
    szHost[root.length] = '/';
    memcpy(szHost + root.length + nSeparator, devicePath, nPath + 1);
    return fn(static_cast<const char*>(szHost));
}

// The host path of a device path as a text, for the C library's file calls
// off the hot paths (rename, fsync, unlink, mkstemp, opendir).
std::string snsHostPath(const char* devicePath);

// access(2) on the host path of a device path.
int deviceAccess(const char* devicePath, int mode);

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
