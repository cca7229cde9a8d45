#include "DeviceFolder.h"

#include <filesystem>
#include <list>
#include <system_error>

#include "DeviceRoot.h"
#include "MachineInfo.h"

namespace sensorctl {

const char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";

namespace {
const char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
}

std::string useDeviceRoot(const std::string& root) {
    std::string strRoot = root;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(strRoot, ec);
    if (!ec) strRoot = absolute.lexically_normal().string();
    if (strRoot.size() > 1 && strRoot.back() == '/') strRoot.pop_back();
    DeviceRoot::set(strRoot);
    return strRoot;
}

DeviceModule readDeviceModule() {
    DeviceModule found;
    MachineInfo info;
    // The platform takes the paths of this machine.
    SystemInfoParser::parseMachineInfo(DeviceRoot::hostPath(kMachineInfoFile), info);
    found.hardwareModel = info.getHardwareModel();
    found.hardwareCode = info.getHardwareCode();
    std::list<ModuleConfigure> modules;
    found.parsed = ModuleConfigureParser::parse(DeviceRoot::hostPath(kModuleConfigFile), found.hardwareModel,
                                                found.hardwareCode, modules);
    found.found = !modules.empty();
    if (found.found) found.module = modules.front();
    return found;
}

}  // namespace sensorctl
