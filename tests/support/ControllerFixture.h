// The controller fixture of the tests, and the helpers that read what a
// case did: rows and their values, what reached the simulated library,
// the failed checks a call printed, and one ordered log of video
// notifications and library calls.
//
// Each case lays out only what it needs:
//   nothing           a bare controller (host calls before the tables exist)
//   setUpMapOnly()    the key-command map
//   setUpTables()     the map, nSchemeSum + 1 rows and the scratch table
//   useTable()        two schemes of one small table, scheme 0 current
//   useLprTable()     the licence-plate table
//   recordEvents()    the video module connected, notifications and calls
//                     logged in order
//   useSampleDevice() a copy of the sample device tree for init, the clock
//                     at noon; TearDown then ends with uinit
// TearDown stops the sensor thread before anything is freed, releases what
// the case laid out and leaves g_pKeyCmdMap unset.
#ifndef TESTS_CONTROLLERFIXTURE_H
#define TESTS_CONTROLLERFIXTURE_H

#include <string.h>

#include <mutex>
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

bool operator==(const KeyVal& a, const KeyVal& b);
inline bool operator!=(const KeyVal& a, const KeyVal& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& os, const KeyVal& kv);

// ---- what reached the library ---------------------------------------------

typedef std::pair<uint32_t, int32_t> Sent;  // command, first word passed in
typedef std::vector<Sent> SentList;

// What reached the library with IA_CMD_OPT_SET, in order.
SentList sent();

// ---- printed failed checks --------------------------------------------------

// Number of failed-check reports of this condition in captured output.
int failedChecks(const std::string& out, const std::string& condition);
int anyFailedChecks(const std::string& out);

// One failed-check report as printed on standard output.
struct PrintedCheck {
    std::string file;
    std::string func;
    std::string condition;
    std::string detail;
};
typedef std::vector<PrintedCheck> PrintedChecks;

bool operator==(const PrintedCheck& a, const PrintedCheck& b);
inline bool operator!=(const PrintedCheck& a, const PrintedCheck& b) { return !(a == b); }
// As a case writes it: {"file", "func", "condition", "detail"}.
std::ostream& operator<<(std::ostream& os, const PrintedCheck& check);

// The failed-check reports of captured output, in order.
PrintedChecks printedChecks(const std::string& out);

// The output printed exactly these reports, in this order. A case states
// them as a whole:
//   EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "getFileLen", "file.open(file_name)", "file_name(/a)"}}));
// and a failure lists both, one report a line, marking those that differ.
::testing::AssertionResult printedChecksAre(const std::string& out, const PrintedChecks& expected);
std::vector<std::string> printedConditions(const std::string& out);

typedef std::vector<std::pair<std::string, int>> CheckCounts;  // condition, times

// Each condition was reported its number of times, and nothing else was.
::testing::AssertionResult failedChecksAre(const std::string& out, const CheckCounts& expected);

// ---- tables -------------------------------------------------------------------

std::string schemeFile(int i);  // device path of scheme i's file

// The value of key in a table; a missing key fails the case.
int32_t valueOf(const std::vector<KeyVal>& t, u32 key);
void setValueIn(std::vector<KeyVal>& t, u32 key, int32_t v);

// ---- the ordered log ----------------------------------------------------------

typedef std::vector<std::string> Events;

// A notification as the video module received it.
std::string V(uint32_t key, int value);

// A call of ia_ioctrl: command, option, the words passed in and its result.
std::string IA(uint32_t cmd, const std::vector<int32_t>& words, int result = 0,
               uint32_t opt = 0 /* IA_CMD_OPT_SET */);

// Written from whichever thread applies a key; keeps nothing until started.
class EventLog {
public:
    void start();
    void stop();
    void add(const std::string& event);
    Events all() const;

private:
    mutable std::mutex m_mutex;
    bool m_bOn = false;
    Events m_vecEvents;
};

// Records each notification in the log too, so that its order against
// the library calls is visible.
class OrderedVideoModule : public FakeVideoModule {
public:
    explicit OrderedVideoModule(EventLog* log) : m_pLog(log) {}
    int notifyParam(int key, int value) const override;

private:
    EventLog* m_pLog;
};

// ---- the fixture --------------------------------------------------------------

class ControllerFixture : public DeviceRootTest {
protected:
    typedef ISensorControllerTestAccess A;

    ControllerFixture() : video(&m_objLog) {}
    void TearDown() override;

    void setUpMapOnly();
    // nSchemeSum user rows and the factory row, each a copy of fct, and a
    // scratch table of one entry more, as init lays them out. The map is
    // built once, however often the rows are laid out again.
    void setUpTables(u32 nSchemeSum, const std::vector<KeyVal>& fct);
    // Both schemes and the factory row start as this table after the
    // scheme keys; scheme 0 is current.
    void useTable(const std::vector<KeyVal>& rest);
    void useLprTable();
    void recordEvents();
    void useSampleDevice();

    // What reached the video module and the library since recordEvents().
    Events events() const { return m_objLog.all(); }

    std::vector<KeyVal> row(u32 i);
    std::vector<std::vector<KeyVal>> allRows();
    void setRow(u32 i, const std::vector<KeyVal>& t);
    KeyVal* find(u32 r, u32 key);  // nullptr when row r lacks key
    // A missing key fails the case.
    int32_t value(u32 r, u32 key);
    void setValue(u32 r, u32 key, int32_t v);
    void setValues(u32 r, const std::vector<KeyVal>& kvs);
    void setWindow(u32 r, int enable, int startHour, int startMin, int endHour, int endMin);
    // As switch_to leaves the state while it applies row to.
    void beginSwitch(int from, int to);

    // The module configuration init is given on the sample device.
    static ModuleConfigure config(const std::string& detail = "(max_scheme=4)(isInfrared=1)") {
        return ModuleConfigure(3, "params", detail);
    }
    void writeMachineInfo(int deviceType);
    std::vector<KeyVal> fileTable(int scheme) const { return bytesToTable(readFile(schemeFile(scheme))); }

    EventLog m_objLog;
    OrderedVideoModule video;  // outlives the controller that points at it
    ISensorController c;
    std::vector<KeyVal> m_vecScratch;
    std::vector<KeyVal> m_vecLpr;

private:
    bool m_bLive = false;
};

#endif
