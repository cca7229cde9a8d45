// Where the device's file system lives. On the device the root is "/";
// on a development machine every device path ("/mnt/mtd/...", "/hd1/...",
// "/tmp/...") resolves below a root folder of the developer's choice.
#ifndef PLATFORM_DEVICE_ROOT_H
#define PLATFORM_DEVICE_ROOT_H

#include <string>

namespace DeviceRoot {

// Sets the root folder. An empty text means "/".
void set(const std::string& root);

// Forgets set(): the next get() reads the environment again (tests).
void reset();

// The root folder in use, without a trailing slash. Until set() is called
// it comes from the environment variable SENSOR_DEVICE_ROOT, read at the
// first get() (and again after reset()); unset or empty means "/".
// get() and set() may be called from any thread.
std::string get();

// Host path of a device path (an absolute path on the device): the root
// followed by the device path; with the root "/" the device path itself.
std::string hostPath(const std::string& devicePath);

// Host path of a device path for use in a /bin/sh command line: the root
// prefix is shell-quoted, the device path itself (which may carry glob
// characters) is appended as it is, so no root folder name (blanks,
// quotes, "$", ";", a leading "-", ...) can change what the command does;
// a relative root is given as "./<root>". With the root "/" it is the
// device path.
std::string shellPath(const std::string& devicePath);

}  // namespace DeviceRoot

// access(2) on the host path of a device path.
int sy_access(const char* devicePath, int mode);

#endif
