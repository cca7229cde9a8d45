// Fixture of the cache, scheme, lens and concurrency tests: a controller
// with its key-command map and scheme tables laid out from a factory table,
// released again at the end of each case.
#ifndef TESTS_CONTROLLERTESTFIXTURE_H
#define TESTS_CONTROLLERTESTFIXTURE_H

#include <string>
#include <utility>
#include <vector>

#include "SensorTestSupport.h"
#include "iasim.h"
#include "ia_ioctrl.h"

typedef std::pair<uint32_t, int32_t> Sent;  // command, first word passed in
typedef std::vector<Sent> SentList;

class ControllerTest : public DeviceRootTest {
protected:
    typedef ISensorControllerTestAccess A;

    void TearDown() override {
        A::thread(c)->stop();
        if (A::rows(c) != nullptr) A::releaseSchemeTables(c);
        delete[] A::keyCmdMap(c);
        g_pKeyCmdMap = nullptr;
        A::setLprTable(c, nullptr);
        DeviceRootTest::TearDown();
    }

    // nSchemeSum user rows and the factory row, each a copy of fct.
    void setUpTables(u32 nSchemeSum, const std::vector<KeyVal>& fct) {
        g_stSysConf.nSchemeSum = nSchemeSum;
        A::buildKeyCmdMap(c);
        A::setupSchemeTables(c, fct);
    }
    void setUpMapOnly() { A::buildKeyCmdMap(c); }
    void useLprTable() {
        m_vecLpr.assign(SNS_MAX_KEYVAL_NUM, KeyVal{0, 0});
        A::setLprTable(c, m_vecLpr.data());
    }

    std::vector<KeyVal> row(u32 i) {
        KeyVal* p = A::row(c, i);
        return std::vector<KeyVal>(p, p + A::keyValSum(c));
    }
    std::vector<std::vector<KeyVal>> allRows() {
        std::vector<std::vector<KeyVal>> out;
        for (u32 i = 0; i <= g_stSysConf.nSchemeSum; ++i) out.push_back(row(i));
        return out;
    }
    int32_t value(u32 r, u32 key) {
        for (const KeyVal& kv : row(r))
            if (kv.key == key) return kv.value;
        ADD_FAILURE() << "row " << r << " has no key " << key;
        return -99999;
    }
    void setValue(u32 r, u32 key, int32_t v) {
        KeyVal* p = A::row(c, r);
        for (u32 i = 0; i < A::keyValSum(c); ++i) {
            if (p[i].key == key) {
                p[i].value = v;
                return;
            }
        }
        ADD_FAILURE() << "row " << r << " has no key " << key;
    }
    void setWindow(u32 r, int enable, int startHour, int startMin, int endHour, int endMin) {
        KeyVal* p = A::row(c, r);
        p[0].value = enable;
        p[1].value = startHour;
        p[2].value = startMin;
        p[3].value = endHour;
        p[4].value = endMin;
    }

    // What reached the library with IA_CMD_OPT_SET, in order.
    static SentList sent() {
        SentList out;
        for (const iasim::Call& call : iasim::journal()) {
            if (call.opt == IA_CMD_OPT_SET) out.emplace_back(call.cmd, call.in.empty() ? 0 : call.in[0]);
        }
        return out;
    }

    ISensorController c;
    std::vector<KeyVal> m_vecLpr;
};

inline bool operator==(const KeyVal& a, const KeyVal& b) { return a.key == b.key && a.value == b.value; }

inline std::ostream& operator<<(std::ostream& os, const KeyVal& kv) {
    return os << "{" << kv.key << "," << kv.value << "}";
}

#endif
