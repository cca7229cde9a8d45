// Device paths on the machine that runs the library.
//
// The library names every file by its device path ("/mnt/mtd/...",
// "/hd1/...", "/tmp/...") and hands the platform the path that this file
// gives. On the camera the environment variable SENSOR_DEVICE_ROOT is unset
// and device paths are passed through as they are. On a development machine
// it names a folder below which every device path resolves ("/" or empty
// also passes through). The variable is read where a path is mapped: a
// program that changes it must do so while no library call runs.
#ifndef SENSOR_DEVICEPATH_H
#define SENSOR_DEVICEPATH_H

#include <limits.h>

#include <string>

#include "MVFile.h"

// The host path of one device path, built inside the object: no heap
// allocation, and with the root "/" the device path itself. A host path
// longer than PATH_MAX comes out empty, which no file operation accepts.
class DevicePath {
public:
    explicit DevicePath(const char* devicePath);
    DevicePath(const DevicePath&) = delete;
    DevicePath& operator=(const DevicePath&) = delete;

    const char* c_str() const { return m_szPath; }

private:
    const char* m_szPath;
    char m_szBuffer[PATH_MAX];
};

// access(2) on the host path of a device path.
int deviceAccess(const char* devicePath, int mode);

// A file of the platform opened by its device path.
class DeviceFile : public MVFile {
public:
    bool open(const char* devicePath, int mode = MVFile::modeRead) {
        return MVFile::open(DevicePath(devicePath).c_str(), mode);
    }
};

// The host path of a device path for a /bin/sh command line: the root is
// shell-quoted (a relative root as "./<root>", so that it cannot read as an
// option), the device path, which may carry glob characters, follows as it
// is. No root folder name can change what the command does. With the root
// "/" it is the device path.
std::string deviceShellPath(const char* devicePath);

#endif
