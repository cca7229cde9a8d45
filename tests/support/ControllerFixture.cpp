/*
 * Lays out controller state for a test case and turns what the controller then did into values
 * that can be compared. The setup methods write tables through the access class, with the map and
 * scheme count in place before the rows. Results come back three ways: the simulated library's
 * journal, failed-check reports parsed from captured output, and an ordered text log fed by both
 * the video module and a library call observer. The log is locked because the sensor thread may
 * write to it. TearDown undoes the setup in a fixed order, stopping that thread before freeing
 * anything.
 */
#include "ControllerFixture.h"

#include <stdio.h>

#include <algorithm>
#include <regex>

bool operator==(const KeyVal& a, const KeyVal& b) { return a.key == b.key && a.value == b.value; }

// Keys print in decimal, so key 0x22 with value 50 appears as {34,50}.
std::ostream& operator<<(std::ostream& os, const KeyVal& kv) { return os << "{" << kv.key << "," << kv.value << "}"; }

SentList sent() {
    SentList out;
    for (const iasim::Call& call : iasim::journal()) {
        // A set call that passed no words is recorded with 0, so it looks the same as one whose
        // first word was 0.
        if (call.opt == IA_CMD_OPT_SET) out.emplace_back(call.cmd, call.in.empty() ? 0 : call.in[0]);
    }
    return out;
}

int failedChecks(const std::string& out, const std::string& condition) {
    // The condition is matched only at its end, so "open(x)" also counts a report of
    // "file.open(x)".
    std::string needle = condition + "   ~~~Assertion failed.\n";
    int n = 0;
    for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) ++n;
    return n;
}

// An empty condition leaves just the fixed ending that the search looks for, so reports of
// different conditions are counted together.
int anyFailedChecks(const std::string& out) { return failedChecks(out, ""); }

namespace {

// A text as a C++ string literal, so that a printed report can be pasted
// back into a case.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char ch : text) {
        switch (ch) {
        case '\n': q += "\\n"; break;
        case '\t': q += "\\t"; break;
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        default:
            // Plain char may be signed. Without the cast, bytes from 0x80 up would compare as
            // negative and be escaped instead of copied through.
            if (static_cast<unsigned char>(ch) < 0x20) {
                char buf[8];
                snprintf(buf, sizeof(buf), "\\x%02x", static_cast<unsigned char>(ch));
                q += buf;
            } else {
                q += ch;
            }
        }
    }
    return q + "\"";
}

}  // namespace

bool operator==(const PrintedCheck& a, const PrintedCheck& b) {
    return a.file == b.file && a.func == b.func && a.condition == b.condition && a.detail == b.detail;
}

std::ostream& operator<<(std::ostream& os, const PrintedCheck& check) {
    return os << "{" << quoted(check.file) << ", " << quoted(check.func) << ", " << quoted(check.condition) << ", "
              << quoted(check.detail) << "}";
}

PrintedChecks printedChecks(const std::string& out) {
    // Static, so the pattern is compiled once. The line number is matched but not captured, which
    // keeps expectations valid when source lines move. The detail may span lines, hence [\s\S],
    // and is matched lazily so that it ends at the first colour reset instead of running into the
    // next report.
    static const std::regex re(
        "\x1b\\[0m\x1b\\[31m\\[sensor assert\\] file:(\\S+) fun:(\\S+) line:\\d+\n([^\n]*)   ~~~Assertion failed\\.\n"
        "\x1b\\[0m\x1b\\[0m\x1b\\[31m([\\s\\S]*?)\x1b\\[0m");
    PrintedChecks checks;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        checks.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
    return checks;
}

::testing::AssertionResult printedChecksAre(const std::string& out, const PrintedChecks& expected) {
    PrintedChecks printed = printedChecks(out);
    if (printed == expected) return ::testing::AssertionSuccess();
    // Report by report: "  " the same, "- " expected, "+ " printed instead.
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << "failed checks differ (- expected, + printed):\n";
    // Reports are paired by position, not aligned. With A, B expected and only B printed, the
    // result shows - A and + B, then - B.
    for (size_t i = 0; i < std::max(printed.size(), expected.size()); ++i) {
        if (i < printed.size() && i < expected.size() && printed[i] == expected[i]) {
            result << "  " << printed[i] << ",\n";
            continue;
        }
        if (i < expected.size()) result << "- " << expected[i] << ",\n";
        if (i < printed.size()) result << "+ " << printed[i] << ",\n";
    }
    return result << "output:\n" << out;
}

std::vector<std::string> printedConditions(const std::string& out) {
    std::vector<std::string> conds;
    for (const PrintedCheck& c : printedChecks(out)) conds.push_back(c.condition);
    return conds;
}

::testing::AssertionResult failedChecksAre(const std::string& out, const CheckCounts& expected) {
    bool bOk = true;
    int nTotal = 0;
    std::string strWhy;
    for (const auto& e : expected) {
        // List a condition only once: a second entry would add its times to nTotal again, while
        // the output still holds each report once.
        int n = failedChecks(out, e.first);
        if (n != e.second) {
            bOk = false;
            strWhy += "\"" + e.first + "\" reported " + std::to_string(n) + " times, expected " +
                      std::to_string(e.second) + "\n";
        }
        nTotal += e.second;
    }
    // The overall count catches conditions that were not listed. If the entries expect 1 and 2
    // reports, a fourth report of something else gives 4 against 3. An empty list therefore
    // demands no failed checks.
    int nAll = anyFailedChecks(out);
    if (nAll != nTotal) {
        bOk = false;
        strWhy += std::to_string(nAll) + " failed checks in all, expected " + std::to_string(nTotal) + "\n";
    }
    if (bOk) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << strWhy << "output:\n" << out;
}

std::string schemeFile(int i) {
    char sz[256];
    snprintf(sz, sizeof(sz), SNS_SCHEME_FILE_FMT, i);
    return sz;
}

int32_t valueOf(const std::vector<KeyVal>& t, u32 key) {
    for (const KeyVal& kv : t)
        if (kv.key == key) return kv.value;
    // ADD_FAILURE does not end the case, so a value must still be returned.
    ADD_FAILURE() << "no key " << key;
    return -99999;
}

void setValueIn(std::vector<KeyVal>& t, u32 key, int32_t v) {
    for (KeyVal& kv : t) {
        if (kv.key == key) {
            kv.value = v;
            return;
        }
    }
    ADD_FAILURE() << "no key " << key;
}

namespace {

std::string hexKey(uint32_t key) {
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%x", key);
    return buf;
}

}  // namespace

// V(0x22, 50) gives "video 0x22 50".
std::string V(uint32_t key, int value) { return "video " + hexKey(key) + " " + std::to_string(value); }

std::string IA(uint32_t cmd, const std::vector<int32_t>& words, int result, uint32_t opt) {
    std::string s = "ia " + hexKey(cmd) + " opt" + std::to_string(opt) + " {";
    // Words are separated by single spaces: IA(0x22, {50, 1}) gives "ia 0x22 opt0 {50 1} = 0".
    for (size_t i = 0; i < words.size(); ++i) s += (i ? " " : "") + std::to_string(words[i]);
    return s + "} = " + std::to_string(result);
}

// ---- EventLog, OrderedVideoModule ---------------------------------------------

void EventLog::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bOn = true;
}

void EventLog::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Events already recorded stay readable, and a later start appends to them.
    m_bOn = false;
}

void EventLog::add(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is tested under the same lock that stop takes, so nothing is added once stop has
    // returned.
    if (m_bOn) m_vecEvents.push_back(event);
}

Events EventLog::all() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made while the lock is held, so the caller can read it while other threads go on
    // adding.
    return m_vecEvents;
}

int OrderedVideoModule::notifyParam(int key, int value) const {
    // The event is logged after the base class returns, so anything logged during that call comes
    // before it.
    int nRet = FakeVideoModule::notifyParam(key, value);
    m_pLog->add(V(static_cast<uint32_t>(key), value));
    return nRet;
}

// ---- ControllerFixture ----------------------------------------------------------

void ControllerFixture::TearDown() {
    // init's tables are init's to free; uinit stops the thread first.
    if (m_bLive) c.uinit();
    A::thread(c)->stop();
    iasim::setCallObserver(nullptr);
    m_objLog.stop();
    if (A::rows(c) != nullptr) A::releaseSchemeTables(c);
    delete[] A::keyCmdMap(c);
    g_pKeyCmdMap = nullptr;
    // The scratch and plate vectors are declared after c and so are destroyed before it. Clearing
    // both pointers keeps the controller from holding freed memory in between.
    A::setScratch(c, nullptr);
    A::setLprTable(c, nullptr);
    DeviceRootTest::TearDown();
}

void ControllerFixture::setUpMapOnly() { A::buildKeyCmdMap(c); }

void ControllerFixture::setUpTables(u32 nSchemeSum, const std::vector<KeyVal>& fct) {
    g_stSysConf.nSchemeSum = nSchemeSum;
    // Building again would replace the pointer to a map that is still allocated.
    if (A::keyCmdMap(c) == nullptr) A::buildKeyCmdMap(c);
    A::setupSchemeTables(c, fct);
    // assign may move the storage, so the controller's pointer is set again afterwards.
    m_vecScratch.assign(fct.size() + 1, KeyVal{0, 0});
    A::setScratch(c, m_vecScratch.data());
}

void ControllerFixture::useTable(const std::vector<KeyVal>& rest) {
    setUpTables(2, schemeTable(rest));
    A::setCurScheme(c, 0);
}

void ControllerFixture::useLprTable() {
    m_vecLpr.assign(SNS_MAX_KEYVAL_NUM, KeyVal{0, 0});
    A::setLprTable(c, m_vecLpr.data());
}

void ControllerFixture::recordEvents() {
    m_objLog.start();
    c.setVideoStreamModule(&video);
    // The lambda captures this, so TearDown must remove it before the fixture is destroyed.
    iasim::setCallObserver([this](const iasim::Call& call) {
        m_objLog.add(IA(call.cmd, call.in, call.result, call.opt));
    });
}

void ControllerFixture::useSampleDevice() {
    copySampleDevice();
    HostClock::setVirtualTime(12, 0);
    // Makes TearDown call uinit.
    m_bLive = true;
}

std::vector<KeyVal> ControllerFixture::row(u32 i) {
    KeyVal* p = A::row(c, i);
    // A snapshot: later changes to the controller's row do not show in it.
    return std::vector<KeyVal>(p, p + A::keyValSum(c));
}

std::vector<std::vector<KeyVal>> ControllerFixture::allRows() {
    std::vector<std::vector<KeyVal>> out;
    // The bound is inclusive: two schemes give rows 0, 1 and 2.
    for (u32 i = 0; i <= g_stSysConf.nSchemeSum; ++i) out.push_back(row(i));
    return out;
}

void ControllerFixture::setRow(u32 i, const std::vector<KeyVal>& t) {
    // On a length mismatch this returns from setRow only, before the copy; the case itself carries
    // on.
    ASSERT_EQ(A::keyValSum(c), t.size());
    memcpy(static_cast<void*>(A::row(c, i)), t.data(), sizeof(KeyVal) * t.size());
}

// Returns the first match, pointing into the live row, so it is invalid once the rows are
// released.
KeyVal* ControllerFixture::find(u32 r, u32 key) {
    KeyVal* p = A::row(c, r);
    for (u32 i = 0; i < A::keyValSum(c); ++i) {
        if (p[i].key == key) return &p[i];
    }
    return nullptr;
}

int32_t ControllerFixture::value(u32 r, u32 key) {
    KeyVal* p = find(r, key);
    if (p != nullptr) return p->value;
    ADD_FAILURE() << "row " << r << " has no key " << hexKey(key);
    return -99999;
}

void ControllerFixture::setValue(u32 r, u32 key, int32_t v) {
    KeyVal* p = find(r, key);
    if (p != nullptr) {
        p->value = v;
        return;
    }
    ADD_FAILURE() << "row " << r << " has no key " << hexKey(key);
}

void ControllerFixture::setValues(u32 r, const std::vector<KeyVal>& kvs) {
    for (const KeyVal& kv : kvs) setValue(r, kv.key, kv.value);
}

void ControllerFixture::setWindow(u32 r, int enable, int startHour, int startMin, int endHour, int endMin) {
    KeyVal* p = A::row(c, r);
    // Written by position, so the row must start with the five scheme keys in this order.
    // setWindow(1, 1, 8, 0, 18, 30) sets them to 1, 8, 0, 18, 30.
    p[0].value = enable;
    p[1].value = startHour;
    p[2].value = startMin;
    p[3].value = endHour;
    p[4].value = endMin;
}

void ControllerFixture::beginSwitch(int from, int to) {
    // Only the state is set; no key is applied. The flag word is replaced, so other flags are
    // dropped.
    A::setLastScheme(c, from);
    A::setCurScheme(c, to);
    A::setFlags(c, switching_flag);
}

void ControllerFixture::writeMachineInfo(int deviceType) {
    writeFile("/mnt/mtd/code/factory_setting/machineinfo.ini",
              "[machine]\ndeviceType=" + std::to_string(deviceType) +
                  "\nhardwareModel=IPC-B2231\nhardwareCode=0x2a1\n");
}
