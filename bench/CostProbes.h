// The probes of the library's costs and of their floors, shared by the
// instruction counts (sensor_costs) and the timings (sensor_bench).
#ifndef BENCH_COSTPROBES_H
#define BENCH_COSTPROBES_H

#include <malloc.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "ControllerAccess.h"
#include "DevicePath.h"
#include "DeviceRoot.h"
#include "HostClock.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "iasim.h"
#include "sensor.h"

namespace costs {

typedef ISensorControllerTestAccess A;

// A controller after init on a device root (a copy of the sample device
// tree), with the current scheme's table and the merged style at hand. The
// table keeps the keys that their handler sends as one command (and the
// scheme keys, which send none): the keys that a handler sends with more
// commands, reads or records have floors of their own.
struct Run {
    ISensorController c;
    ModuleConfigure module;
    std::vector<KeyVal> table;
    std::vector<KeyVal> changed;  // the same keys, every value but the scheme keys' other than applied
    std::string strSwitchFile;
    std::string strStyle;
    std::string strOut;
    int nResult = 0;

    explicit Run(const std::string& strRoot) {
        DeviceRoot::set(strRoot);
        snsReadDeviceRoot();
        HostClock::setVirtualTime(12, 0);
        HostClock::setWaitMode(HostClock::WaitInstant);
        strSwitchFile = DeviceRoot::hostPath("/mnt/mtd/sign/Debug.sign");
        c.init(module);
        // With instant waits the sensor thread would pass after pass
        // beside the probe, in its counts and on its processor.
        A::thread(c)->stop();
        KeyVal* pRow = A::row(c, static_cast<u32>(A::curScheme(c)));
        for (u32 i = 0; i < A::keyValSum(c); ++i) {
            const keycmd* pEntry = A::keyCmdEntry(c, pRow[i].key);
            bool bSchemeKey = pRow[i].key >= KEY_SCHEME_ENABLE && pRow[i].key <= KEY_SCHEME_END_MIN;
            if (bSchemeKey || (pEntry != nullptr && pEntry->handler == &ISensorController::doIaCmd))
                table.push_back(pRow[i]);
        }
        changed = table;
        for (KeyVal& kv : changed)
            if (kv.key < KEY_SCHEME_ENABLE || kv.key > KEY_SCHEME_END_MIN) kv.value ^= 1;
        strStyle = g_stSysConf.szUIStyle != nullptr ? g_stSysConf.szUIStyle : "";
        iasim::clearJournal();
    }
    ~Run() { c.uinit(); }
};

inline void applyTable(Run& r) {
    r.nResult = r.c.setParameters(r.table.data(), static_cast<u32>(r.table.size()), false);
}

// A whole cached table, every value changed: each key is sent and recorded.
inline void applyCachedTable(Run& r) {
    r.nResult = r.c.setParameters(r.changed.data(), static_cast<u32>(r.changed.size()), true);
}

// What a key cannot do without: the switch file tested at each of its
// three report points, and the command.
inline void applyFloor(Run& r) {
    const char* szSwitch = r.strSwitchFile.c_str();
    for (KeyVal& kv : r.table) {
        // The scheme keys reach no command.
        if (kv.key >= KEY_SCHEME_ENABLE && kv.key <= KEY_SCHEME_END_MIN) continue;
        int32_t nValue = kv.value;
        r.nResult += access(szSwitch, F_OK);
        r.nResult += access(szSwitch, F_OK);
        r.nResult += ia_ioctrl(static_cast<ia_cmd_e>(kv.key), IA_CMD_OPT_SET, &nValue);
        r.nResult += access(szSwitch, F_OK);
    }
}

inline void uiStyle(Run& r) { r.strOut = r.c.getUIStyleFile(); }

// One parse (without row and column tracking) and one print of the
// merged style.
inline void styleFloor(Run& r) {
    TiXmlDocument doc;
    doc.SetTabSize(0);
    doc.Parse(r.strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    r.strOut = printer.Str();
}

// init starts the sensor thread as it ends; the probe stops it again.
inline void initAgain(Run& r) { r.c.init(r.module); }

inline size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace costs

#endif
