// The device folder a tool runs the controller on: its root, and the module
// that its machine information and module configuration name.
#ifndef TOOLS_COMMON_DEVICEFOLDER_H
#define TOOLS_COMMON_DEVICEFOLDER_H

#include <string>
#include <vector>

#include "ModuleConfigure.h"

namespace sensorops {

extern const char kModuleConfigFile[];  // device path

// Makes root the device root, absolute and without a trailing slash (the
// library and the platform of this machine resolve device paths below it);
// gives the root as set.
std::string useDeviceRoot(const std::string& root);

// The device folder a tool runs on: the one named (--root), else
// $SENSOR_DEVICE_ROOT, else the tool's own default. A folder named must
// hold a device tree (its module configuration and machine information);
// one that does not is refused, naming what is missing, with nothing
// written. create makes a new tree from the sample where the folder does
// not exist or is empty; the tool's own default folder is made so on first
// use. The root is then set.
struct DeviceFolder {
    std::string root;      // as set: absolute, no trailing slash
    bool created = false;  // made from the sample tree now
    std::string given;     // as named
};
struct FolderFault {
    std::string where;  // "--root", or "" when the sample tree is at fault
    std::string message;
};
// sampleHint says how to name another sample tree ("--sample").
bool openDeviceFolder(const std::string& named, bool create, const char* fallback, const std::string& sample,
                      const std::string& sampleHint, DeviceFolder& out, FolderFault& fault);

// The device paths of a device tree that the folder lacks, in order.
std::vector<std::string> missingTreeParts(const std::string& folder);

// The first module of the folder's module configuration for the hardware
// model and code of its machine information.
struct DeviceModule {
    ModuleConfigure module;
    bool found = false;   // a module matched
    bool parsed = false;  // the module configuration could be read
    std::string hardwareModel;
    std::string hardwareCode;
};
DeviceModule readDeviceModule();

// The module the controller starts with: the folder's, with the detail
// text and the module id laid over it where the tool was given them;
// remark says why the configuration gave none ("" when it did).
ModuleConfigure deviceModule(bool hasDetail, const std::string& detail, bool hasModuleId, int moduleId,
                             std::string& remark);

}  // namespace sensorops

#endif
