/*
 * Settles which folder of this machine stands for the device's file tree, and reads the device's
 * module from it. openDeviceFolder picks the folder, checks it or fills it from the sample, and
 * ends in useDeviceRoot, which sets the root that DeviceRoot keeps for the whole program.
 * readDeviceModule and deviceModule find their files through that root, so they belong after it.
 */
#include "DeviceFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <list>
#include <system_error>

#include "DeviceRoot.h"
#include "MachineInfo.h"

namespace sensorops {

const char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";

namespace {
const char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
}

// Makes the path absolute, so a later change of working directory does not move the root, and
// drops a trailing slash: "/tmp/a/../dev/" becomes "/tmp/dev", while "/" stays. If the path cannot
// be made absolute, the text is used as given. The result is the root actually set.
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
    // The hardware model and code select the modules in the configuration file, so the machine
    // info has to be read before it.
    found.hardwareModel = info.getHardwareModel();
    found.hardwareCode = info.getHardwareCode();
    std::list<ModuleConfigure> modules;
    found.parsed = ModuleConfigureParser::parse(DeviceRoot::hostPath(kModuleConfigFile), found.hardwareModel,
                                                found.hardwareCode, modules);
    // Kept apart from parsed so that deviceModule can tell an unreadable file from one that lists
    // nothing for this hardware. The first of several modules is taken; front on an empty list
    // would be undefined.
    found.found = !modules.empty();
    if (found.found) found.module = modules.front();
    return found;
}

// Returns the parts as device paths, for use in messages. They begin with a slash and are appended
// directly to the folder. With the error code passed, a part that cannot be examined counts as
// missing instead of throwing.
std::vector<std::string> missingTreeParts(const std::string& folder) {
    std::vector<std::string> missing;
    std::error_code ec;
    for (const char* part : {kModuleConfigFile, kMachineInfoFile})
        if (!std::filesystem::is_regular_file(folder + part, ec)) missing.push_back(part);
    return missing;
}

namespace {

std::string joinedParts(const std::vector<std::string>& parts) {
    std::string text;
    // Gives "a", "a and b" or "a, b and c".
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

bool copySample(const std::string& sample, const std::string& sampleHint, const std::string& root, FolderFault& fault) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The sample is checked before anything is created, so a wrong sample path leaves no empty
    // folder behind.
    if (!fs::is_directory(sample, ec)) {
        fault = FolderFault{"", "sample device tree '" + sample + "' not found (name one with " + sampleHint + ")"};
        return false;
    }
    fs::create_directories(root, ec);
    // Skipped when the folder could not be made, so that the first error is the one reported.
    // Existing files are not overwritten but count as an error, and a copy that fails midway
    // leaves what it had already written.
    if (!ec) fs::copy(sample, root, fs::copy_options::recursive, ec);
    if (ec) {
        fault =
            FolderFault{"", "cannot copy the sample device tree '" + sample + "' to '" + root + "': " + ec.message()};
        return false;
    }
    return true;
}

}  // namespace

// The folder is the one named, else SENSOR_DEVICE_ROOT, else the fallback; a variable set to
// nothing counts as unset. A missing folder is made only where creating is allowed, and a complete
// tree is taken as it is. The device root is set only on success, so a refused folder leaves the
// earlier root in force.
bool openDeviceFolder(const std::string& named, bool create, const char* fallback, const std::string& sample,
                      const std::string& sampleHint, DeviceFolder& out, FolderFault& fault) {
    namespace fs = std::filesystem;
    std::string root = named, where = "--root";
    if (root.empty()) {
        const char* env = getenv("SENSOR_DEVICE_ROOT");
        root = env != nullptr ? env : "";
        where = "SENSOR_DEVICE_ROOT";
    }
    // The tool's own folder is its to make.
    bool mayCreate = create || root.empty();
    // Must follow mayCreate, which reads an empty root as the sign that neither the caller nor the
    // environment named a folder.
    if (root.empty()) root = fallback;
    out.given = root;
    std::error_code ec;
    if (!fs::exists(root, ec)) {
        if (!mayCreate) {
            fault = FolderFault{where, "'" + root +
                                           "' does not exist (--create makes a device tree there from the "
                                           "sample device tree)"};
            return false;
        }
        if (!copySample(sample, sampleHint, root, fault)) return false;
        out.created = true;
    } else if (!fs::is_directory(root, ec)) {
        fault = FolderFault{where, "'" + root + "' is not a folder"};
        return false;
    } else {
        std::vector<std::string> missing = missingTreeParts(root);
        // A folder that cannot be listed counts as not empty, so the sample is not copied into it.
        bool empty = fs::is_empty(root, ec) && !ec;
        // An incomplete tree passes only if the folder is empty and may be filled. A folder with
        // other content is refused even with create, which keeps the sample from mixing with files
        // already there.
        if (!missing.empty() && !(mayCreate && empty)) {
            fault = FolderFault{where, "'" + root + "' holds no device tree: " + joinedParts(missing) +
                                           (missing.size() == 1 ? " is" : " are") + " missing; nothing was written" +
                                           (empty ? " (--create makes a device tree there from the sample device "
                                                    "tree)"
                                                  : " (--create makes a device tree in an empty folder only)")};
            return false;
        }
        if (!missing.empty()) {
            if (!copySample(sample, sampleHint, root, fault)) return false;
            out.created = true;
        }
    }
    out.root = useDeviceRoot(root);
    return true;
}

ModuleConfigure deviceModule(bool hasDetail, const std::string& detail, bool hasModuleId, int moduleId,
                             std::string& remark) {
    DeviceModule found = readDeviceModule();
    ModuleConfigure module = found.module;
    remark.clear();
    // The remark is held back when both the detail and the id are given, since the defaults it
    // speaks of are then replaced. With only an id of 5 given and no module found, the id becomes
    // 5 and the remark is still set.
    if (!found.found && !(hasDetail && hasModuleId)) {
        if (!found.parsed)
            remark = std::string("cannot read ") + kModuleConfigFile + " of the device folder: module 0, empty texts";
        else
            remark = std::string(kModuleConfigFile) + " lists no module for hardware model '" + found.hardwareModel +
                     "' code '" + found.hardwareCode + "': module 0, empty texts";
    }
    // Applied last, and each on its own, so a given value replaces the one from the file while the
    // module's other fields remain.
    if (hasDetail) module.setDetail(detail);
    if (hasModuleId) module.setModuleId(moduleId);
    return module;
}

}  // namespace sensorops
