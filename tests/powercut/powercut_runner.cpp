// Runs one operation of the controller on the device root that
// SENSOR_DEVICE_ROOT names, for the power-cut test to record:
//   powercut_runner start       init (first start or start after a version change)
//   powercut_runner flush       init, then a changed value flushed in every scheme
//   powercut_runner reset       init, then resetParameters
//   powercut_runner setversion  setVersion(8)
// Exits 0 when every step succeeded.
#include <stdio.h>
#include <string.h>

#include "HostClock.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"

namespace {

int fail(const char* what) {
    fprintf(stderr, "powercut_runner: %s failed\n", what);
    return 1;
}

int flushEveryScheme(ISensorController& c) {
    if (!c.setParamMode(0)) return fail("setParamMode");
    for (int s = 0; s < 4; ++s) {
        if (!c.setParamScheme(s)) return fail("setParamScheme");
        if (0 != c.setParameter(KEY_BRIGHTNESS, 70 + s, true)) return fail("setParameter");
        if (SNS_SUCCESS != c.flush()) return fail("flush");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage");
    const char* op = argv[1];
    HostClock::setWaitMode(HostClock::WaitInstant);
    HostClock::setVirtualTime(12, 0);
    if (0 == strcmp(op, "setversion")) return 0 == setVersion(8) ? 0 : fail("setVersion");

    ISensorController c;
    c.init(ModuleConfigure(3, "params", "(max_scheme=4)(isInfrared=1)"));
    int nRet = 0;
    if (0 == strcmp(op, "flush")) {
        nRet = flushEveryScheme(c);
    } else if (0 == strcmp(op, "reset")) {
        if (!c.resetParameters()) nRet = fail("resetParameters");
    } else if (0 != strcmp(op, "start")) {
        nRet = fail(op);
    }
    c.uinit();
    return nRet;
}
