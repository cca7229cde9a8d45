// The library's costs in instructions, each beside its floor: the work that
// no implementation can avoid. bench/costs.sh runs every probe under
// callgrind, which counts only what runs inside the function named
// "costProbe" (one call); the counts do not move with the machine's load.
//
//   sensor_costs PROBE DEVICE_ROOT
//
// The device root is a fresh copy of the sample device tree. Probes:
//   apply        a whole table sent (the controller's current scheme after
//                init, cache off): every key through its handler
//   apply-floor  the same keys, each with the three switch-file refreshes
//                a key passes (the key's trace, two around the command) and
//                one ia_ioctrl
//   style        getUIStyleFile
//   style-floor  one parse and one print of the merged style
//   init         init on the existing tree that a first init left
//   init-heap    the same, printing the heap in use before and after it
#include <malloc.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "ControllerAccess.h"
#include "DeviceRoot.h"
#include "HostClock.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "iasim.h"
#include "sensor.h"

namespace {

typedef ISensorControllerTestAccess A;

struct Run {
    ISensorController c;
    ModuleConfigure module;
    std::vector<KeyVal> table;
    std::string strSwitchFile;
    std::string strStyle;
    std::string strOut;
    int nResult = 0;
};

// The probe's one call: callgrind collects from its entry to its return.
extern "C" __attribute__((noinline)) void costProbe(void (*probe)(Run&), Run& r) {
    probe(r);
    __asm__ volatile("" ::: "memory");
}

void applyTable(Run& r) {
    r.nResult = r.c.setParameters(r.table.data(), static_cast<u32>(r.table.size()), false);
}

// What a key cannot do without: the switch file tested at each of its
// three report points, and the command.
void applyFloor(Run& r) {
    const char* szSwitch = r.strSwitchFile.c_str();
    for (KeyVal& kv : r.table) {
        int32_t nValue = kv.value;
        r.nResult += access(szSwitch, F_OK);
        r.nResult += access(szSwitch, F_OK);
        r.nResult += ia_ioctrl(static_cast<ia_cmd_e>(kv.key), IA_CMD_OPT_SET, &nValue);
        r.nResult += access(szSwitch, F_OK);
    }
}

void uiStyle(Run& r) { r.strOut = r.c.getUIStyleFile(); }

void styleFloor(Run& r) {
    TiXmlDocument doc;
    doc.Parse(r.strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    r.strOut = printer.Str();
}

void initAgain(Run& r) { r.c.init(r.module); }

size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s apply|apply-floor|style|style-floor|init|init-heap DEVICE_ROOT\n", argv[0]);
        return 2;
    }
    const std::string strProbe = argv[1];
    DeviceRoot::set(argv[2]);
    HostClock::setVirtualTime(12, 0);
    HostClock::setWaitMode(HostClock::WaitInstant);

    Run* pRun = new Run;
    Run& r = *pRun;
    r.strSwitchFile = DeviceRoot::hostPath("/mnt/mtd/sign/Debug.sign");
    r.c.init(r.module);
    KeyVal* pRow = A::row(r.c, static_cast<u32>(A::curScheme(r.c)));
    r.table.assign(pRow, pRow + A::keyValSum(r.c));
    r.strStyle = g_stSysConf.szUIStyle != nullptr ? g_stSysConf.szUIStyle : "";
    iasim::clearJournal();

    if (strProbe == "apply") {
        costProbe(applyTable, r);
    } else if (strProbe == "apply-floor") {
        costProbe(applyFloor, r);
    } else if (strProbe == "style") {
        costProbe(uiStyle, r);
    } else if (strProbe == "style-floor") {
        costProbe(styleFloor, r);
    } else if (strProbe == "init" || strProbe == "init-heap") {
        r.c.uinit();
        size_t nBefore = heapInUse();
        costProbe(initAgain, r);
        if (strProbe == "init-heap") {
            // The sensor thread is stopped first: what it holds is not init's.
            A::thread(r.c)->stop();
            printf("heap in use: %zu bytes before init, %zu after\n", nBefore, heapInUse());
        }
    } else {
        fprintf(stderr, "unknown probe %s\n", argv[1]);
        return 2;
    }
    printf("%s: %u keys, result %d, %zu bytes out\n", argv[1], static_cast<unsigned>(r.table.size()), r.nResult,
           r.strOut.size());
    r.c.uinit();
    delete pRun;
    return 0;
}
