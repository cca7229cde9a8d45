// A short tour of the controller on a development machine: the simulated
// image-algorithm library stands in for the vendor's, a printing video
// module for the host's. It applies one key and shows what reached the
// image-algorithm library.
//
// Device root: SENSOR_DEVICE_ROOT when set, otherwise a fresh folder seeded
// from the sample device tree and removed at the end.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <list>
#include <string>
#include <system_error>
#include <vector>

#include "DeviceRoot.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "SensorTypes.h"
#include "iasim.h"

namespace fs = std::filesystem;

namespace {

class PrintingVideoModule : public VideoStreamModule {
public:
    void getStreamParams(std::vector<AVStreamParam>& streams) const override {
        streams.push_back(AVStreamParam(25));
        streams.push_back(AVStreamParam(25));
    }
    int notifyParam(int key, int value) const override {
        printf("  video module: key 0x%x = %d\n", key, value);
        return 0;
    }
};

// A fresh device folder with a copy of the sample tree; empty on failure.
std::string seedDeviceRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sensor-demo.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        perror("demo: mkdtemp");
        return std::string();
    }
    std::string dir(buf.data());
    std::error_code ec;
    fs::copy(SNS_SAMPLE_DEVICE_DIR, dir, fs::copy_options::recursive, ec);
    if (ec) {
        fprintf(stderr, "demo: cannot copy %s: %s\n", SNS_SAMPLE_DEVICE_DIR, ec.message().c_str());
        fs::remove_all(dir, ec);
        return std::string();
    }
    return dir;
}

// The module configuration of the device tree's module list, if it has one.
ModuleConfigure moduleFromDevice() {
    MachineInfo info;
    SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info);
    std::list<ModuleConfigure> modules;
    if (ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
                                     info.getHardwareCode(), modules) &&
        !modules.empty()) {
        return modules.front();
    }
    printf("no module configuration in the device tree: defaults\n");
    return ModuleConfigure();
}

void printCalls(const std::vector<iasim::Call>& calls) {
    for (const iasim::Call& call : calls) printf("  %s\n", iasim::describe(call).c_str());
}

}  // namespace

int main() {
    std::string seeded;
    const char* env = getenv("SENSOR_DEVICE_ROOT");
    if (env == nullptr || *env == '\0') {
        seeded = seedDeviceRoot();
        if (seeded.empty()) return 1;
        DeviceRoot::set(seeded);
        printf("device root: %s (a copy of the sample device tree)\n", seeded.c_str());
    } else {
        printf("device root: %s\n", DeviceRoot::get().c_str());
    }

    int status = 0;
    {
        PrintingVideoModule video;
        ISensorController controller;
        controller.setVideoStreamModule(&video);

        ModuleConfigure module = moduleFromDevice();
        printf("init: module %d, detail \"%s\"\n", module.getModuleId(), module.getDetail().c_str());
        iasim::clearJournal();
        bool ok = controller.init(module);
        printf("init %s: %zu calls to the image-algorithm library\n", ok ? "done" : "failed",
               iasim::journal().size());

        iasim::clearJournal();
        int result = controller.setParameter(KEY_BRIGHTNESS, 60, true);
        printf("setParameter(KEY_BRIGHTNESS, 60) = %d\n", result);
        printCalls(iasim::journal());
        int value = 0;
        if (controller.getParameter(KEY_BRIGHTNESS, value))
            printf("getParameter(KEY_BRIGHTNESS) = %d\n", value);

        iasim::clearJournal();
        result = controller.setParameter(KEY_BRIGHTNESS, 60, true);
        printf("setParameter(KEY_BRIGHTNESS, 60) again = %d, %zu calls (already applied)\n", result,
               iasim::journal().size());

        controller.uinit();
        if (result != 0) status = 1;
    }

    if (!seeded.empty()) {
        std::error_code ec;
        fs::remove_all(seeded, ec);
    }
    return status;
}
