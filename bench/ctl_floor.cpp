// The floor of a one-command run of sensorctl: the least a host does for
// the same answer. It loads the library, starts the controller on a device
// folder (its module configuration read as sensorctl reads it, the sensor
// thread held before its first wait as sensorctl holds it, so that every
// run is the same, and the simulator's journal off as sensorctl has it),
// reads or sets the keys given and stops it.
// bench/costs.sh counts its whole process beside sensorctl's.
//
//   ctl_floor DEVICE_ROOT get KEY...          (keys as numbers)
//   ctl_floor DEVICE_ROOT set KEY VALUE...
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <list>
#include <vector>

#include "DeviceRoot.h"
#include "GThread.h"
#include "HostClock.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "VideoStreamModule.h"
#include "iasim.h"

namespace {

class FloorVideoModule : public VideoStreamModule {
public:
    void getStreamParams(std::vector<AVStreamParam>& streams) const override { streams.push_back(AVStreamParam(25)); }
    int notifyParam(int, int) const override { return 0; }
};

void holdSensorThread(long long) {
    GThread* self = GThread::current();
    if (self == nullptr || self->name() != "SensorThread") return;
    while (!self->stopRequested()) self->sleepFor(3600LL * 1000000LL);
}

bool moduleConfiguration(ModuleConfigure& module) {
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(DeviceRoot::hostPath("/mnt/mtd/code/factory_setting/machineinfo.ini"), info);
    std::list<ModuleConfigure> modules;
    if (!ModuleConfigureParser::parse(DeviceRoot::hostPath("/hd1/moduleConfig/moduleConfig.xml"),
                                      info.getHardwareModel(), info.getHardwareCode(), modules) ||
        modules.empty())
        return false;
    module = modules.front();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool set = argc >= 3 && strcmp(argv[2], "set") == 0;
    if (argc < 4 || (!set && strcmp(argv[2], "get") != 0) || (set && argc % 2 != 1)) {
        fprintf(stderr, "usage: %s DEVICE_ROOT get KEY... | set KEY VALUE...\n", argv[0]);
        return 2;
    }
    DeviceRoot::set(argv[1]);
    HostClock::setWaitMode(HostClock::WaitInstant);
    HostClock::setWaitObserver(holdSensorThread);
    iasim::setJournaling(false);
    ModuleConfigure module;
    if (!moduleConfiguration(module)) {
        fprintf(stderr, "ctl_floor: no module configuration in %s\n", argv[1]);
        return 1;
    }
    FloorVideoModule video;
    ISensorController controller;
    controller.setVideoStreamModule(&video);
    controller.init(module);
    int status = 0;
    for (int i = 3; i < argc; i += set ? 2 : 1) {
        int key = atoi(argv[i]), value = set ? atoi(argv[i + 1]) : 0;
        bool ok = set ? controller.setParameter(key, value, true) == SNS_SUCCESS : controller.getParameter(key, value);
        if (!ok) status = 1;
        printf("%d = %d\n", key, value);
    }
    controller.uinit();
    HostClock::setWaitObserver(nullptr);
    return status;
}
