// Test and tool hook of development machines: the device root below which
// libsensordll maps its device paths ("/mnt/mtd/...", "/hd1/...",
// "/tmp/..."). The library reads it from the environment variable
// SENSOR_DEVICE_ROOT when init starts (before the first init, at its first
// mapping); unset, empty or "/" leaves the paths as they are, as on the
// device. The platform services
// themselves take the paths they are given.
#ifndef PLATFORM_HOST_DEVICE_ROOT_H
#define PLATFORM_HOST_DEVICE_ROOT_H

#include <string>

namespace DeviceRoot {

// Sets SENSOR_DEVICE_ROOT; an empty text means "/". Call it before init,
// while no library call runs: the library takes the root at init.
void set(const std::string& root);

// The root in use, without a trailing slash; "/" when unset or empty.
std::string get();

// Host path of a device path: the root followed by the device path; with
// the root "/" the device path itself. For programs that reach the files
// the library names (the machine information, the module configuration).
std::string hostPath(const std::string& devicePath);

}  // namespace DeviceRoot

#endif
