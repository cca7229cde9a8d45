// The device folder a tool runs the controller on: its root, and the module
// that its machine information and module configuration name.
#ifndef TOOLS_COMMON_DEVICEFOLDER_H
#define TOOLS_COMMON_DEVICEFOLDER_H

#include <string>

#include "ModuleConfigure.h"

namespace sensorctl {

extern const char kModuleConfigFile[];  // device path

// Makes root the device root, absolute and without a trailing slash (the
// library and the platform of this machine resolve device paths below it);
// gives the root as set.
std::string useDeviceRoot(const std::string& root);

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

}  // namespace sensorctl

#endif
