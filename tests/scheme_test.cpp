// The sensor pass: scheme choice by the clock, the switch decisions of
// ordinary and licence-plate cameras, and the switches themselves.
#include <atomic>
#include <chrono>
#include <thread>

#include "ControllerFixture.h"
#include "HostClock.h"
#include "SensorReport.h"

namespace {

// Sensor passes are run here at a chosen virtual time, and the pairs journaled as sent, the scheme
// numbers, the last schedule and the flags are compared with what the tables imply. SchemeTest
// builds four user rows and a factory row; passAt() sets the clock, empties the journal and the
// list of waits, then runs one pass. allOf() and diff() read the rows as they stand when called,
// so a test changes its values first. LprTest repeats this in licence-plate mode, where the
// day/night state also counts. Two tests start the real thread and steer it through the wait
// observer.
const u32 kSchemes = 4;

// schemeTable() puts the five window entries in front, so a row holds 5 + 4 = 9 entries and
// KEY_BRIGHTNESS sits at index 5. KEY_DN_MODE is 2, not 0, so that a switch that sends it as 0 can
// be told from one that sends the stored value.
std::vector<KeyVal> factoryTable() {
    return schemeTable({{KEY_BRIGHTNESS, 50}, {KEY_CONTRAST, 50}, {KEY_DN_MODE, 2}, {KEY_SATURATION, 40}});
}

class SchemeTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        setUpTables(kSchemes, factoryTable());
        // Brightness becomes 10, 20, 30 and 40 in rows 0 to 3 while the factory row keeps 50.
        // Since the other values start out equal, the brightness sent tells which row a switch
        // came from.
        for (u32 r = 0; r < kSchemes; ++r) setValue(r, KEY_BRIGHTNESS, 10 * static_cast<int>(r + 1));
        HostClock::setVirtualTime(12, 0);
        // Each wait of a pass lands in m_vecWaits in microseconds, which lets a test check both
        // that a pass waited and for how long.
        HostClock::setWaitObserver([this](long long us) { m_vecWaits.push_back(us); });
    }

    // Every key of row r as a forced switch sends it (all keys here are
    // sent under their own ids), KEY_DN_MODE as 0 when dnZero.
    SentList allOf(u32 r, bool dnZero = false) {
        SentList out;
        for (const KeyVal& kv : row(r)) {
            // The window entries steer the choice of a scheme and are not sent to the library. The
            // range test relies on their key numbers lying next to each other.
            if (kv.key >= KEY_SCHEME_ENABLE && kv.key <= KEY_SCHEME_END_MIN) continue;
            out.emplace_back(kv.key, dnZero && kv.key == KEY_DN_MODE ? 0 : kv.value);
        }
        return out;
    }
    // What a cached switch from row a to row b sends.
    SentList diff(u32 a, u32 b) {
        SentList out;
        // The two rows are compared index by index, so they must hold the same keys in the same
        // order. From row 0 to row 2 only brightness differs at first (10 against 30), which gives
        // the single pair KEY_BRIGHTNESS, 30.
        std::vector<KeyVal> ra = row(a), rb = row(b);
        for (size_t i = 0; i < rb.size(); ++i) {
            if (rb[i].key >= KEY_SCHEME_ENABLE && rb[i].key <= KEY_SCHEME_END_MIN) continue;
            if (ra[i].value != rb[i].value) out.emplace_back(rb[i].key, rb[i].value);
        }
        return out;
    }
    // The pass runs on the calling thread, so its results can be read as soon as this returns.
    // Journal and waits are emptied first: what an earlier pass sent must be checked before the
    // next call.
    void passAt(int hour, int minute) {
        HostClock::setVirtualTime(hour, minute);
        iasim::clearJournal();
        m_vecWaits.clear();
        EXPECT_EQ(0, c.sensorThread());
    }

    std::vector<long long> m_vecWaits;
};

struct Window {
    u32 row;
    int enable, startHour, startMin, endHour, endMin;
};

// The expected schedule is 1 when a window holds the time and 0 when scheme 0 is merely the
// fallback. That alone separates "scheme 0 inside its window" (0, 1) from "outside its window" (0,
// 0).
struct ChoiceCase {
    const char* name;
    std::vector<Window> windows;
    int hour, minute;
    int scheme, schedule;
};

TEST_F(SchemeTest, ChoiceByTheClock) {
    const std::vector<Window> day2 = {{2, 1, 8, 0, 18, 0}};
    // The start lies after the end, and such a window holds no time at all: 23:00, 03:00 and even
    // 22:00 itself fall back to scheme 0.
    const std::vector<Window> overnight = {{1, 1, 22, 0, 6, 0}};
    const std::vector<Window> overlap = {{1, 1, 10, 0, 14, 0}, {3, 1, 12, 0, 16, 0}};
    const std::vector<Window> allDay = {{2, 1, 0, 0, 24, 0}};
    // The two last cases guard the arithmetic. 42949673 * 100 is 4294967300, 4 more than 2^32, so
    // a time packed as hour * 100 + minute in 32 bits would read as 00:04 and cover noon. In the
    // same way 8 * 100 - 1 is 799, which would let 08:00 in.
    const ChoiceCase cases[] = {
        {"before the start minute", day2, 7, 59, 0, 0},
        {"the start minute belongs to it", day2, 8, 0, 2, 1},
        {"the last minute belongs to it", day2, 17, 59, 2, 1},
        {"the end minute does not", day2, 18, 0, 0, 0},
        {"across midnight, late", overnight, 23, 0, 0, 0},
        {"across midnight, early", overnight, 3, 0, 0, 0},
        {"across midnight, at its start", overnight, 22, 0, 0, 0},
        {"overlap: lowest index wins", overlap, 13, 0, 1, 1},
        {"overlap: only the later one", overlap, 15, 0, 3, 1},
        {"overlap: only the earlier one", overlap, 11, 30, 1, 1},
        {"00:00 to 24:00 at midnight", allDay, 0, 0, 2, 1},
        {"00:00 to 24:00 at 23:59", allDay, 23, 59, 2, 1},
        {"disabled window", {{2, 0, 8, 0, 18, 0}}, 12, 0, 0, 0},
        {"empty window", {{2, 1, 10, 0, 10, 0}}, 10, 0, 0, 0},
        {"scheme 0 outside its window", {{0, 1, 8, 0, 9, 0}}, 12, 0, 0, 0},
        {"scheme 0 inside its window", {{0, 1, 8, 0, 9, 0}}, 8, 30, 0, 1},
        {"the factory row is never chosen", {{kSchemes, 1, 0, 0, 24, 0}}, 12, 0, 0, 0},
        {"minutes count", {{3, 1, 9, 45, 10, 15}}, 10, 14, 3, 1},
        {"an hour that would wrap into the day", {{2, 1, 42949673, 0, 24, 0}}, 12, 0, 0, 0},
        {"a negative start minute", {{2, 1, 8, -1, 18, 0}}, 8, 0, 0, 0},
    };
    for (const ChoiceCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Windows of the case before would still be in the tables, so every row is cleared first,
        // the factory row at index kSchemes included.
        for (u32 r = 0; r <= kSchemes; ++r) setWindow(r, 0, 0, 0, 0, 0);
        for (const Window& w : tc.windows) setWindow(w.row, w.enable, w.startHour, w.startMin, w.endHour, w.endMin);
        HostClock::setVirtualTime(tc.hour, tc.minute, 30);
        // -7 is no possible answer, so an output that judgeCurScheme() leaves unset shows up as a
        // failure.
        int nScheme = -7, nSchedule = -7;
        EXPECT_EQ(SNS_SUCCESS, c.judgeCurScheme(nScheme, nSchedule));
        EXPECT_EQ(tc.scheme, nScheme);
        EXPECT_EQ(tc.schedule, nSchedule);
    }
}

TEST_F(SchemeTest, PassesThroughADay) {
    setWindow(2, 1, 8, 0, 18, 0);
    // First pass: nothing applied yet, so every key of scheme 0 is sent.
    passAt(7, 59);
    EXPECT_EQ(allOf(0), sent());
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(-1, A::lastScheme(c));
    EXPECT_EQ(std::vector<long long>(1, 1000000), m_vecWaits);
    passAt(8, 0);
    EXPECT_EQ(diff(0, 2), sent());
    // The literal pair backs up the line above: an error in diff() itself could otherwise hide
    // behind an equal error in the switch.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 30}}), sent());
    EXPECT_EQ(2, A::curScheme(c));
    EXPECT_EQ(0, A::lastScheme(c));
    passAt(17, 59);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(2, A::curScheme(c));
    passAt(18, 0);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 10}}), sent());
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(2, A::lastScheme(c));
    EXPECT_EQ(0u, A::flags(c));
    // An ordinary camera never touches the schedule state.
    EXPECT_EQ(255, A::lastSchedule(c));
}

TEST_F(SchemeTest, AutoSwitchIsTraced) {
    // Scheme 1 covers the whole day and scheme 0 is made current by hand, so the trace must read
    // "0 -> 1" and not start from -1. The line number after "line:" is left out of the match, so
    // the traced call may move within its file.
    setWindow(1, 1, 0, 0, 24, 0);
    A::setCurScheme(c, 0);
    setDebugSign("6\n");
    std::string out = captureStdout([&] { passAt(12, 0); });
    EXPECT_NE(std::string::npos, out.find("[sensor dbg] file:ISensorController.cpp fun:sensorThread line:")) << out;
    EXPECT_NE(std::string::npos, out.find("SCHEME: auto switch_to(1)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("switch_to(): 0 -> 1\n")) << out;
}

// The window of scheme 2 covers the whole day, so only the mode holds the switch back. The second
// pass, at the same time but in mode 1, proves that.
TEST_F(SchemeTest, ModeZeroNeverSwitchesButStillWaits) {
    setWindow(2, 1, 0, 0, 24, 0);
    A::setCurScheme(c, 0);
    A::setParamMode(c, 0);
    passAt(12, 0);
    EXPECT_TRUE(iasim::journal().empty());
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(std::vector<long long>(1, 1000000), m_vecWaits);
    A::setParamMode(c, 1);
    passAt(12, 0);
    EXPECT_EQ(2, A::curScheme(c));
}

struct FlagCase {
    u32 flag;
    bool waits;
    bool switches;
};

// Waiting and switching are judged apart: reset_flag ends the pass before its wait, while
// uinit_flag, reset_last_flag and switching_flag let it wait and then stop the switch. init_flag
// and ready_flag hinder neither.
TEST_F(SchemeTest, FlagsOfThePass) {
    const FlagCase cases[] = {{0, true, true},
                              {init_flag, true, true},
                              {uinit_flag, true, false},
                              {ready_flag, true, true},
                              {reset_flag, false, false},
                              {reset_last_flag, true, false},
                              {switching_flag, true, false}};
    setWindow(2, 1, 0, 0, 24, 0);
    for (const FlagCase& tc : cases) {
        SCOPED_TRACE(tc.flag);
        // A round that switches leaves scheme 2 current, and the next one would then find nothing
        // to do. Each round therefore starts again from scheme 0.
        A::setCurScheme(c, 0);
        A::setLastScheme(c, 0);
        A::setFlags(c, tc.flag);
        passAt(12, 0);
        EXPECT_EQ(tc.waits ? std::vector<long long>(1, 1000000) : std::vector<long long>(), m_vecWaits);
        EXPECT_EQ(tc.switches ? 2 : 0, A::curScheme(c));
        EXPECT_EQ(tc.switches ? diff(0, 2) : SentList(), sent());
        // The flag set before the pass must still stand alone afterwards, also when a switch ran
        // in between.
        EXPECT_EQ(tc.flag, A::flags(c));
    }
}

// uinit marks the controller with uinit_flag, then stops the thread: a pass
// whose wait ends then switches nothing.
TEST_F(SchemeTest, StopRequestDuringTheWaitEndsThePass) {
    setWindow(2, 1, 0, 0, 24, 0);
    A::setCurScheme(c, 0);
    // The observer runs on the sensor thread in the middle of its wait, so the request arrives
    // after the pass began and before it decides on a switch. The window covers noon and scheme 0
    // is current, so without the request the pass would switch to scheme 2.
    HostClock::setWaitObserver([this](long long) {
        A::setFlags(c, uinit_flag);
        GThread::current()->stop();
    });
    ASSERT_TRUE(A::thread(c)->start());
    // The thread ends by itself after the pass that saw the request.
    while (A::thread(c)->isRunning()) std::this_thread::yield();
    EXPECT_TRUE(A::thread(c)->stop());
    EXPECT_TRUE(iasim::journal().empty());
    EXPECT_EQ(0, A::curScheme(c));
}

// The destructor stops the thread the same way: a pass whose wait the stop
// ends switches nothing, although the tables are still there.
TEST_F(SchemeTest, DestroyingTheControllerDuringTheWaitSwitchesNothing) {
    // This controller lives on the heap because its destructor is what the test runs, at a moment
    // of the test's choosing.
    ISensorController* p = new ISensorController;
    A::buildKeyCmdMap(*p);
    A::setupSchemeTables(*p, factoryTable());
    // The row and map pointers are kept because the test frees both itself after the delete. The
    // tables thus stay readable throughout, and a late switch would find values to send instead of
    // being stopped by their absence.
    KeyVal** rows = A::rows(*p);
    keycmd* map = A::keyCmdMap(*p);
    const int32_t allDay[] = {1, 0, 0, 24, 0};  // scheme 2's window
    // Entries 0 to 4 of a row are enable, start hour, start minute, end hour and end minute, in
    // this order.
    for (int i = 0; i < 5; ++i) rows[2][i].value = allDay[i];
    rows[2][5].value = 99;  // KEY_BRIGHTNESS: a switch to scheme 2 sends it
    A::setCurScheme(*p, 0);
    std::atomic<bool> waiting(false);
    // The hold lasts at most 30000 rounds of a millisecond, about half a minute, so a destructor
    // that does not set uinit_flag makes the test fail and not hang.
    HostClock::setWaitObserver([&](long long) {
        waiting = true;
        // Held until the destructor has begun; a watchdog ends the hold.
        for (int i = 0; i < 30000 && !(A::flags(*p) & uinit_flag); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(A::thread(*p)->start());
    while (!waiting.load()) std::this_thread::yield();
    // The thread is now known to be in its wait, so whatever the journal holds after the delete
    // was sent by the pass that the destructor interrupted.
    iasim::clearJournal();
    delete p;
    // The observer refers to local variables of this test and must be gone before they are.
    HostClock::setWaitObserver(nullptr);
    EXPECT_TRUE(iasim::journal().empty());
    // All rows share one block, which starts at row 0, so it is freed once, then the array of row
    // pointers.
    delete[] rows[0];
    delete[] rows;
    delete[] map;
    // The second controller's map has just been deleted, so the global pointer goes back to the
    // map of the fixture's controller.
    g_pKeyCmdMap = A::keyCmdMap(c);
}

// A switch to the scheme in use compares the row with itself and so sends nothing, yet it counts
// as a switch: the last scheme moves from -1 to 0.
TEST_F(SchemeTest, SwitchToCurrentSchemeWithCacheSendsNothing) {
    passAt(12, 0);
    ASSERT_EQ(0, A::curScheme(c));
    iasim::clearJournal();
    EXPECT_EQ(SNS_SUCCESS, c.switch_to(0));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(0, A::lastScheme(c));
}

// A forced switch sends values equal to those of the scheme before it too. Scheme 4 then follows
// with the cache, so only brightness goes out, 50 after the 40 of scheme 3.
TEST_F(SchemeTest, ForcedSwitchSendsAllAndRecordsNothing) {
    A::setCurScheme(c, 1);
    std::vector<std::vector<KeyVal>> before = allRows();
    EXPECT_EQ(SNS_SUCCESS, c.switch_to(3, true));
    EXPECT_EQ(allOf(3), sent());
    EXPECT_EQ(before, allRows());
    EXPECT_EQ(3, A::curScheme(c));
    EXPECT_EQ(1, A::lastScheme(c));
    // The factory row can be made current.
    iasim::clearJournal();
    EXPECT_EQ(SNS_SUCCESS, c.switch_to(kSchemes));
    EXPECT_EQ(diff(3, kSchemes), sent());
    EXPECT_EQ(static_cast<int>(kSchemes), A::curScheme(c));
}

// Row 1 differs from row 0 in brightness, contrast and saturation, and the contrast is made to
// fail. The switch stops there but is not undone: scheme 1 stays current and no flag is left set.
// The 9 in the report is five window entries plus four settings.
TEST_F(SchemeTest, FailingKeyInACachedSwitch) {
    setWindow(1, 1, 0, 0, 24, 0);
    setValue(1, KEY_CONTRAST, 60);
    setValue(1, KEY_SATURATION, 45);
    A::setCurScheme(c, 0);
    // The last scheme starts at 3, so the 0 expected later must have been written by the switch
    // itself.
    A::setLastScheme(c, 3);
    iasim::failCommand(KEY_CONTRAST, IA_CMD_OPT_SET);
    std::vector<std::vector<KeyVal>> before = allRows();
    std::string out = captureStdout([&] { passAt(12, 0); });
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31m[sensor assert] file:ISensorController.cpp "
                                          "fun:switch_to line:"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)   "
                       "~~~Assertion failed.\n\033[0m"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31mm_nCurScheme(1) m_nKeyValSum(9)\n\033[0m")) << out;
    std::string log = readFile("/mnt/mtd/log/SensorError.log");
    EXPECT_NE(std::string::npos, log.find("m_nCurScheme(1) m_nKeyValSum(9)")) << log;
    // Brightness went out and the contrast was tried; saturation never.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 20}, {KEY_CONTRAST, 60}}), sent());
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(0, A::lastScheme(c));
    EXPECT_EQ(0u, A::flags(c));
    EXPECT_EQ(before, allRows());
}

TEST_F(SchemeTest, NoTablesNothingToDo) {
    A::releaseSchemeTables(c);
    HostClock::setVirtualTime(12, 0);
    int nScheme = -7, nSchedule = -7;
    EXPECT_EQ(SNS_SUCCESS, c.judgeCurScheme(nScheme, nSchedule));
    EXPECT_EQ(0, nScheme);
    EXPECT_EQ(0, nSchedule);
    for (bool bLpr : {false, true}) {
        SCOPED_TRACE(bLpr);
        A::setLprMode(c, bLpr);
        useLprTable();
        passAt(12, 0);
        EXPECT_TRUE(iasim::journal().empty());
        EXPECT_EQ(-1, A::curScheme(c));
        EXPECT_EQ(255, A::lastSchedule(c));
    }
    // A direct switch without tables is refused and changes nothing.
    std::string out = captureStdout([&] {
        // Both calls return 0 although they do nothing, so a caller cannot tell a refusal from the
        // return value. The report line is what shows it.
        EXPECT_EQ(SNS_SUCCESS, c.switch_to(0));
        EXPECT_EQ(0, c.LPR_switch_to(0));
    });
    EXPECT_NE(std::string::npos, out.find("fun:switch_to")) << out;
    EXPECT_NE(std::string::npos, out.find("fun:LPR_switch_to")) << out;
    EXPECT_TRUE(iasim::journal().empty());
    EXPECT_EQ(-1, A::curScheme(c));
    EXPECT_EQ(-1, A::lastScheme(c));
    EXPECT_EQ(0u, A::flags(c));
}

// Tables shorter than the five window entries hold no window. The rows of
// the block lie one after another, so reading past a row would find the
// window "enabled, 00:00 to 24:00" for scheme 1 here.
TEST_F(SchemeTest, ShortTablesHaveNoWindow) {
    A::releaseSchemeTables(c);
    A::setupSchemeTables(c, {{KEY_BRIGHTNESS, 0}, {KEY_CONTRAST, 0}, {KEY_SATURATION, 0}});
    // With three entries per row, five values read from the start of row 1 would be 1, 0, 0 and
    // then 24, 0 from row 2: just the window described above. Scheme 0 as the answer shows that
    // the length is checked first.
    setValue(1, KEY_BRIGHTNESS, 1);
    setValue(2, KEY_BRIGHTNESS, 24);
    for (int hour : {0, 12, 23}) {
        SCOPED_TRACE(hour);
        HostClock::setVirtualTime(hour, 30);
        int nScheme = -7, nSchedule = -7;
        EXPECT_EQ(SNS_SUCCESS, c.judgeCurScheme(nScheme, nSchedule));
        EXPECT_EQ(0, nScheme);
        EXPECT_EQ(0, nSchedule);
    }
    passAt(12, 0);
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 0}, {KEY_CONTRAST, 0}, {KEY_SATURATION, 0}}), sent());
}

// Licence-plate mode: scheme 2 has the window 08:00 to 18:00; noon is inside
// it, 20:00 outside; the day/night state comes from the library.
class LprTest : public SchemeTest {
protected:
    // The base set-up comes first because it builds the tables that the window and the saturation
    // are then written to.
    void SetUp() override {
        SchemeTest::SetUp();
        A::setLprMode(c, true);
        useLprTable();
        setWindow(2, 1, 8, 0, 18, 0);
        setValue(1, KEY_SATURATION, 0);  // the infrared scheme
    }
};

// NONE sends nothing, LPR the whole row with KEY_DN_MODE as 0, CACHED the differing values only,
// and FORCED the whole row as stored.
enum Action { NONE, LPR, CACHED, FORCED };

struct LprCase {
    const char* name;
    int hour;
    int dayNight;
    int lastSchedule;
    int curScheme;
    u32 flags;
    Action action;
    int target;
    int newLastSchedule;
};

// Inside the window the switch is forced unless the last schedule was 1 already; then the cache
// applies, or nothing when the scheme fits. Outside it the day/night scheme (0 for day, 1 for
// night) is sent unless the last schedule was 0 and that scheme is current. A blocking flag leaves
// the last schedule as it was, so the change is still seen later.
const LprCase kLprCases[] = {
    {"no window, last 0, same scheme", 20, 1, 0, 1, 0, NONE, 1, 0},
    {"no window, last 0, day to night", 20, 1, 0, 0, 0, LPR, 1, 0},
    {"no window, last 0, night to day", 20, 0, 0, 1, 0, LPR, 0, 0},
    {"no window, last 1, same scheme", 20, 1, 1, 1, 0, LPR, 1, 0},
    {"no window, last 1, window closed", 20, 0, 1, 2, 0, LPR, 0, 0},
    {"no window, first pass", 20, 0, 255, -1, 0, LPR, 0, 0},
    {"no window, last 255, same scheme", 20, 1, 255, 1, 0, LPR, 1, 0},
    {"window, last 1, same scheme", 12, 1, 1, 2, 0, NONE, 2, 1},
    {"window, last 1, other scheme", 12, 1, 1, 1, 0, CACHED, 2, 1},
    {"window, last 0, window opens", 12, 1, 0, 1, 0, FORCED, 2, 1},
    {"window, last 0, same scheme", 12, 0, 0, 2, 0, FORCED, 2, 1},
    {"window, first pass", 12, 0, 255, -1, 0, FORCED, 2, 1},
    {"window, last 255, same scheme", 12, 0, 255, 2, 0, FORCED, 2, 1},
    {"no window, switching", 20, 1, 1, 0, switching_flag, NONE, 0, 1},
    {"no window, resetting", 20, 1, 255, 0, reset_flag, NONE, 0, 255},
    {"window, restoring", 12, 1, 0, 1, reset_last_flag, NONE, 1, 0},
    {"window, switching", 12, 1, 255, 1, switching_flag, NONE, 1, 255},
};

TEST_F(LprTest, EveryRowOfTheStateTable) {
    for (const LprCase& tc : kLprCases) {
        SCOPED_TRACE(tc.name);
        A::setLastSchedule(c, tc.lastSchedule);
        A::setCurScheme(c, tc.curScheme);
        A::setLastScheme(c, -1);
        A::setFlags(c, tc.flags);
        iasim::setDayNight(tc.dayNight);
        std::vector<std::vector<KeyVal>> before = allRows();
        SentList expect;
        if (tc.action == LPR) expect = allOf(static_cast<u32>(tc.target), true);
        if (tc.action == FORCED) expect = allOf(static_cast<u32>(tc.target));
        // Evaluated for CACHED rows only: a first-pass row has -1 as its current scheme, which
        // would be no valid index after the cast.
        if (tc.action == CACHED) expect = diff(static_cast<u32>(tc.curScheme), static_cast<u32>(tc.target));

        passAt(tc.hour, 0);

        EXPECT_EQ(expect, sent());
        // Outside every window the day/night state is read (unless the flags
        // or a reset stop the pass first).
        EXPECT_EQ(tc.hour == 20 ? 1u : 0u, iasim::callsFor(0x99, IA_CMD_OPT_GET).size());
        int nCur = tc.action == NONE ? tc.curScheme : tc.target;
        EXPECT_EQ(nCur, A::curScheme(c));
        EXPECT_EQ(tc.action == NONE ? -1 : tc.curScheme, A::lastScheme(c));
        EXPECT_EQ(tc.newLastSchedule, A::lastSchedule(c));
        EXPECT_EQ(tc.flags, A::flags(c));
        // Stored tables keep their values, KEY_DN_MODE included.
        EXPECT_EQ(before, allRows());
        // A day/night switch sends a changed copy, m_vecLpr, in which KEY_DN_MODE is 0. The stored
        // row must keep its 2, or the later forced switches and flushes would carry the 0 along.
        if (tc.action == LPR) {
            EXPECT_EQ(2, value(static_cast<u32>(tc.target), KEY_DN_MODE));
            std::vector<KeyVal> copy = row(static_cast<u32>(tc.target));
            for (KeyVal& kv : copy)
                if (kv.key == KEY_DN_MODE) kv.value = 0;
            EXPECT_EQ(copy, std::vector<KeyVal>(m_vecLpr.begin(), m_vecLpr.begin() + copy.size()));
        }
    }
}

// At 08:00 the whole row of scheme 2 goes out with KEY_DN_MODE as stored; at 18:00 the night
// scheme returns with it as 0. The passes at 12:00 and 19:00 find the right scheme in place and
// send nothing.
TEST_F(LprTest, WindowOpensAndClosesOverDayNightScheme) {
    iasim::setDayNight(1);
    passAt(7, 59);
    EXPECT_EQ(allOf(1, true), sent());
    EXPECT_EQ(1, A::curScheme(c));
    passAt(8, 0);
    EXPECT_EQ(allOf(2), sent());
    EXPECT_EQ(2, A::curScheme(c));
    passAt(12, 0);
    EXPECT_TRUE(sent().empty());
    passAt(18, 0);
    EXPECT_EQ(allOf(1, true), sent());
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(0, A::lastSchedule(c));
    passAt(19, 0);
    EXPECT_TRUE(sent().empty());
    iasim::setDayNight(0);
    passAt(20, 0);
    EXPECT_EQ(allOf(0, true), sent());
    EXPECT_EQ(0, A::curScheme(c));
}

// Brightness 20 goes out, contrast 50 fails, and the two keys after it are not tried. Unlike a
// cached switch this one prints no report, yet scheme 1 becomes current all the same.
TEST_F(LprTest, FailingKeyStopsADayNightSwitchSilently) {
    iasim::failCommand(KEY_CONTRAST, IA_CMD_OPT_SET);
    iasim::setDayNight(1);
    std::string out = captureStdout([&] { passAt(20, 0); });
    EXPECT_EQ(std::string::npos, out.find("[sensor assert]")) << out;
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 20}, {KEY_CONTRAST, 50}}), sent());
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(0u, A::flags(c));
}

// With one user scheme the night scheme is the factory row; without any
// user scheme the day/night choice does nothing.
TEST_F(LprTest, FewUserSchemes) {
    // The old tables are released while the scheme count still matches them; only then is the
    // count changed and the smaller set built.
    A::releaseSchemeTables(c);
    g_stSysConf.nSchemeSum = 1;
    A::setupSchemeTables(c, factoryTable());
    setValue(0, KEY_BRIGHTNESS, 10);
    iasim::setDayNight(1);
    passAt(20, 0);
    EXPECT_EQ(allOf(1, true), sent());
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 50}, {KEY_CONTRAST, 50}, {KEY_DN_MODE, 0}, {KEY_SATURATION, 40}}), sent());
    EXPECT_EQ(1, A::curScheme(c));
    iasim::setDayNight(0);
    passAt(20, 0);
    EXPECT_EQ(allOf(0, true), sent());
    EXPECT_EQ(0, A::curScheme(c));

    A::releaseSchemeTables(c);
    g_stSysConf.nSchemeSum = 0;
    A::setupSchemeTables(c, factoryTable());
    // The passes above left scheme 0 and schedule 0 behind. Back at the start values -1 and 255,
    // any change made by the next passes can be seen.
    A::setCurScheme(c, -1);
    A::setLastSchedule(c, 255);
    for (int dn : {0, 1}) {
        SCOPED_TRACE(dn);
        iasim::setDayNight(dn);
        passAt(20, 0);
        EXPECT_TRUE(iasim::journal().empty());
        EXPECT_EQ(-1, A::curScheme(c));
        EXPECT_EQ(255, A::lastSchedule(c));
    }
}

}  // namespace
