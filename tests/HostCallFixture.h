// Fixtures of the host-call tests: a controller with hand-made tables (no
// init), and a controller brought up by init on a copy of the sample
// device tree.
#ifndef TESTS_HOSTCALLFIXTURE_H
#define TESTS_HOSTCALLFIXTURE_H

#include <string.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "HostClock.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "SensorTestSupport.h"
#include "ia_ioctrl.h"
#include "iasim.h"

inline bool operator==(const KeyVal& a, const KeyVal& b) { return a.key == b.key && a.value == b.value; }
inline bool operator!=(const KeyVal& a, const KeyVal& b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const KeyVal& kv) {
    return os << "{" << kv.key << "," << kv.value << "}";
}

namespace hostcall {

typedef std::pair<uint32_t, int32_t> Sent;  // command, first word passed in
typedef std::vector<Sent> SentList;

// What reached the library with IA_CMD_OPT_SET, in order.
inline SentList sent() {
    SentList out;
    for (const iasim::Call& call : iasim::journal()) {
        if (call.opt == IA_CMD_OPT_SET) out.emplace_back(call.cmd, call.in.empty() ? 0 : call.in[0]);
    }
    return out;
}

// Number of failed-check reports of this condition in captured output.
inline int failedChecks(const std::string& out, const std::string& condition) {
    std::string needle = condition + "   ~~~Assertion failed.\n";
    int n = 0;
    for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) ++n;
    return n;
}

inline int anyFailedChecks(const std::string& out) { return failedChecks(out, ""); }

inline std::string schemeFile(int i) {
    char sz[256];
    snprintf(sz, sizeof(sz), SNS_SCHEME_FILE_FMT, i);
    return sz;
}

inline int32_t valueOf(const std::vector<KeyVal>& t, u32 key) {
    for (const KeyVal& kv : t)
        if (kv.key == key) return kv.value;
    ADD_FAILURE() << "no key " << key;
    return -99999;
}

inline void setValueIn(std::vector<KeyVal>& t, u32 key, int32_t v) {
    for (KeyVal& kv : t) {
        if (kv.key == key) {
            kv.value = v;
            return;
        }
    }
    ADD_FAILURE() << "no key " << key;
}

}  // namespace hostcall

// A controller with the key-command map, nSchemeSum + 1 rows copied from a
// factory table and a scratch table, without init (no thread, no files).
class TableTest : public DeviceRootTest {
protected:
    typedef ISensorControllerTestAccess A;

    void TearDown() override {
        A::thread(c)->stop();
        if (A::rows(c) != nullptr) A::releaseSchemeTables(c);
        delete[] A::keyCmdMap(c);
        A::setScratch(c, nullptr);
        g_pKeyCmdMap = nullptr;
        DeviceRootTest::TearDown();
    }

    void setUpTables(u32 nSchemeSum, const std::vector<KeyVal>& fct) {
        g_stSysConf.nSchemeSum = nSchemeSum;
        A::buildKeyCmdMap(c);
        A::setupSchemeTables(c, fct);
        m_vecScratch.assign(fct.size() + 1, KeyVal{0, 0});
        A::setScratch(c, m_vecScratch.data());
    }

    std::vector<KeyVal> row(u32 i) {
        KeyVal* p = A::row(c, i);
        return std::vector<KeyVal>(p, p + A::keyValSum(c));
    }
    void setRow(u32 i, const std::vector<KeyVal>& t) {
        ASSERT_EQ(A::keyValSum(c), t.size());
        memcpy(static_cast<void*>(A::row(c, i)), t.data(), sizeof(KeyVal) * t.size());
    }

    ISensorController c;
    std::vector<KeyVal> m_vecScratch;
};

// A controller brought up by init on a copy of the sample device tree, the
// virtual clock at noon (scheme 0 is active all day, every other window is
// off), instant waits.
class LiveTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        copySampleDevice();
        HostClock::setVirtualTime(12, 0);
    }
    void TearDown() override {
        c.uinit();
        DeviceRootTest::TearDown();
    }

    static ModuleConfigure config(const std::string& detail = "(max_scheme=4)(isInfrared=1)") {
        return ModuleConfigure(3, "params", detail);
    }
    void writeMachineInfo(int deviceType) {
        writeFile("/mnt/mtd/code/factory_setting/machineinfo.ini",
                  "[machine]\ndeviceType=" + std::to_string(deviceType) +
                      "\nhardwareModel=IPC-B2231\nhardwareCode=0x2a1\n");
    }
    std::vector<KeyVal> fileTable(int scheme) const { return bytesToTable(readFile(hostcall::schemeFile(scheme))); }

    ISensorController c;
    FakeVideoModule video;
};

#endif
