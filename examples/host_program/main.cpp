// A host program: what a camera's main application does with the
// controller, on a development machine with the simulated image-algorithm
// library. It constructs the controller, hands it a video module, starts it
// on the device tree named by SENSOR_DEVICE_ROOT, sets and reads one
// parameter, stores the scheme, shuts the controller down and starts it
// again to read the stored value back.
#include <stdio.h>
#include <stdlib.h>

#include <list>
#include <string>
#include <vector>

#include "DeviceRoot.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "SensorTypes.h"
#include "VideoStreamModule.h"
#include "iasim.h"

namespace {

// The host's video module: two streams at 25 frames per second.
class HostVideoModule : public VideoStreamModule {
public:
    void getStreamParams(std::vector<AVStreamParam>& streams) const override {
        streams.push_back(AVStreamParam(25));
        streams.push_back(AVStreamParam(25));
    }
    int notifyParam(int key, int value) const override {
        ++m_nNotifications;
        (void)key;
        (void)value;
        return 0;
    }
    int notifications() const { return m_nNotifications; }

private:
    mutable int m_nNotifications = 0;
};

// The first module of the device's module configuration for its machine.
// The platform takes the paths of this machine: the device paths below the
// device root.
bool moduleConfiguration(ModuleConfigure& module) {
    MachineInfo info;
    if (!SystemInfoParser::parseMachineInfo(DeviceRoot::hostPath("/mnt/mtd/code/factory_setting/machineinfo.ini"),
                                            info))
        return false;
    std::list<ModuleConfigure> modules;
    if (!ModuleConfigureParser::parse(DeviceRoot::hostPath("/hd1/moduleConfig/moduleConfig.xml"),
                                      info.getHardwareModel(), info.getHardwareCode(), modules) ||
        modules.empty())
        return false;
    module = modules.front();
    return true;
}

bool check(bool ok, const char* what) {
    printf("%-44s %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

}  // namespace

int main() {
    const char* root = getenv("SENSOR_DEVICE_ROOT");
    if (root == nullptr || *root == '\0') {
        fprintf(stderr, "host_program: set SENSOR_DEVICE_ROOT to a copy of the sample device tree\n");
        return 2;
    }
    printf("device root %s\n", DeviceRoot::get().c_str());

    ModuleConfigure module;
    if (!moduleConfiguration(module)) {
        fprintf(stderr, "host_program: no module configuration in %s\n", root);
        return 1;
    }

    bool ok = true;
    HostVideoModule video;
    {
        ISensorController controller;
        controller.setVideoStreamModule(&video);
        ok = check(controller.init(module), "init") && ok;
        ok = check(controller.getSensorStatus() == 1, "sensor ready") && ok;
        ok = check(controller.getSensorType() == module.getModuleId(), "sensor type is the module id") && ok;

        ok = check(controller.setParameter(KEY_BRIGHTNESS, 60, true) == SNS_SUCCESS, "setParameter(KEY_BRIGHTNESS, 60)") && ok;
        int value = 0;
        ok = check(controller.getParameter(KEY_BRIGHTNESS, value) && value == 60, "getParameter(KEY_BRIGHTNESS) is 60") && ok;
        ok = check(iasim::value(KEY_BRIGHTNESS) == 60, "the image-algorithm library holds 60") && ok;
        ok = check(controller.flush() == SNS_SUCCESS, "flush") && ok;
        controller.uinit();

        // A second start reads the stored scheme back from flash.
        ok = check(controller.init(module), "init again") && ok;
        value = 0;
        ok = check(controller.getParameter(KEY_BRIGHTNESS, value) && value == 60, "KEY_BRIGHTNESS is still 60") && ok;
        controller.uinit();
        ok = check(video.notifications() > 0, "the video module was notified") && ok;
    }
    printf("%s\n", ok ? "host program: all steps passed" : "host program: a step failed");
    return ok ? 0 : 1;
}
