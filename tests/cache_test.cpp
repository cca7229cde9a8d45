// Parameter application with the newest-value cache, the one-shot dispatch
// rules and the key-command map look-ups.
#include <stdint.h>
#include <string.h>

#include <utility>

#include "ControllerFixture.h"
#include "KeyCmdMapRows.h"
#include "SensorPipeline.h"
#include "SensorReport.h"
#include "SensorTable.h"
#include "ia_ioctrl.h"

namespace {

// These tests change and read parameters through the controller and then compare two records: the
// commands that reached the simulated image library, and the in-memory table rows. A test puts the
// controller into a state (current scheme, last scheme, flags, debug level, failures to simulate)
// before its call, because the call decides from that state whether to skip, send, drop or record
// a value. Where a test makes several calls, it clears the journal in between, or else the earlier
// commands would show up in the later comparison. The last tests check the key-command map that
// turns a key into a command and a handler.
const u32 kSchemes = 4;
// User rows are 0 to 3 and the factory row is 4, so a loop over every row must include kFactory
// itself.
const u32 kFactory = kSchemes;  // index of the factory row

// The keys listed here decide what can be recorded, since a row takes a value just for a key it
// already holds. KEY_GAMMA is absent, and the tests of a key missing from the row depend on that.
std::vector<KeyVal> factoryTable() {
    return schemeTable({{KEY_BRIGHTNESS, 50},
                        {KEY_CONTRAST, 50},
                        {KEY_IRIS_SIZE, 3},
                        {KEY_SATURATION, 40},
                        {KEY_SHARPNESS, 30},
                        {KEY_IRIS_UP, 0},
                        {KEY_SENSOR_FPS, 25}});
}

class CacheTest : public ControllerFixture {
protected:
    // Brightness becomes 10, 20, 30 and 40 in rows 0 to 3, against 50 in the factory row. A read,
    // comparison or write that picks the wrong row therefore gives a different number. The tables
    // must exist before setValue can change them.
    void SetUp() override {
        ControllerFixture::SetUp();
        setUpTables(kSchemes, factoryTable());
        // Rows differ from each other and from the factory row.
        for (u32 r = 0; r < kSchemes; ++r) setValue(r, KEY_BRIGHTNESS, 10 * static_cast<int>(r + 1));
    }
};

// One setParameter call against a fresh controller.
struct SetCase {
    const char* name;
    // -1 means that no scheme is current, 0 to 3 are the user rows, and kFactory makes the factory
    // row current.
    int curScheme;
    u32 key;
    int32_t value;
    // True compares the value with the row first and records it after sending; false sends a
    // library key unconditionally and leaves the rows alone.
    bool cache;
    // Pairs of command and value, not key and value: the two differ for the iris keys and the
    // sensor fps key.
    SentList expectSent;
    int recordRow;  // row whose entry for recordKey must become recordValue; -1: no row changes
    u32 recordKey;
    int32_t recordValue;
};

const SetCase kSetCases[] = {
    {"equal value is skipped", 0, KEY_BRIGHTNESS, 10, true, {}, -1, 0, 0},
    {"new value is sent and recorded", 0, KEY_BRIGHTNESS, 60, true, {{0x22, 60}}, 0, KEY_BRIGHTNESS, 60},
    {"recorded in the current row only", 2, KEY_CONTRAST, 77, true, {{0x931, 77}}, 2, KEY_CONTRAST, 77},
    {"without cache sent, not recorded", 0, KEY_BRIGHTNESS, 60, false, {{0x22, 60}}, -1, 0, 0},
    {"without cache an equal value is sent too", 0, KEY_BRIGHTNESS, 10, false, {{0x22, 10}}, -1, 0, 0},
    {"scheme key only recorded", 0, KEY_SCHEME_START_MIN, 30, true, {}, 0, KEY_SCHEME_START_MIN, 30},
    {"scheme key without cache does nothing", 0, KEY_SCHEME_START_MIN, 30, false, {}, -1, 0, 0},
    {"iris size goes out as 0x55, recorded as 0x53", 1, KEY_IRIS_SIZE, 5, true, {{0x55, 5}}, 1, KEY_IRIS_SIZE, 5},
    {"iris up goes out as 0x53", 0, KEY_IRIS_UP, 1, true, {{0x53, 1}}, 0, KEY_IRIS_UP, 1},
    {"sensor fps goes out as 0x9a0", 3, KEY_SENSOR_FPS, 30, true, {{0x9a0, 30}}, 3, KEY_SENSOR_FPS, 30},
    // Before a value goes to the library with the factory row current: the
    // library then holds it, not the row's.
    {"factory row is the cache row", static_cast<int>(kFactory), KEY_BRIGHTNESS, 50, true, {}, -1, 0, 0},
    {"factory row: sent, never recorded", static_cast<int>(kFactory), KEY_BRIGHTNESS, 60, true, {{0x22, 60}}, -1, 0, 0},
    {"no scheme: nothing counts as applied", -1, KEY_BRIGHTNESS, 10, true, {{0x22, 10}}, -1, 0, 0},
    {"no scheme: scheme key not recorded", -1, KEY_SCHEME_ENABLE, 1, true, {}, -1, 0, 0},
};

TEST_F(CacheTest, SetParameterTable) {
    for (const SetCase& tc : kSetCases) {
        SCOPED_TRACE(tc.name);
        A::setCurScheme(c, tc.curScheme);
        // A copy of every row with just the expected entry changed. Comparing all rows with it
        // also catches a value written to a wrong row or key.
        std::vector<std::vector<KeyVal>> expect = allRows();
        if (tc.recordRow >= 0) {
            for (KeyVal& kv : expect[tc.recordRow])
                if (kv.key == tc.recordKey) kv.value = tc.recordValue;
        }
        // Taken separately from the expected rows, which already hold the new value and so could
        // not serve to undo the case.
        std::vector<std::vector<KeyVal>> before = allRows();
        iasim::clearJournal();

        EXPECT_EQ(0, c.setParameter(static_cast<int>(tc.key), tc.value, tc.cache));

        EXPECT_EQ(tc.expectSent, sent());
        EXPECT_EQ(expect, allRows());
        // Recording is in memory only: no scheme file appears.
        EXPECT_FALSE(fileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
        // Undo for the next case.
        for (u32 r = 0; r <= kFactory; ++r) memcpy(A::row(c, r), before[r].data(), sizeof(KeyVal) * before[r].size());
    }
}

// Scheme 1 holds brightness 20 and scheme 3 holds 40. Setting 20 is skipped although the last
// scheme is 3, so outside a switch the current row is the one compared.
TEST_F(CacheTest, SkipTraceNamesTheCacheState) {
    A::setCurScheme(c, 1);
    A::setLastScheme(c, 3);
    // The skip message is a trace, so the debug level has to be raised before the call that is
    // captured.
    setDebugSign("6\n");
    std::string out = captureStdout([&] { EXPECT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 20, true)); });
    EXPECT_NE(std::string::npos,
              out.find("\033[0m\033[0mignore, (34,20) is newest, m_nFlags.switching_flag(0), m_nLastScheme(3), "
                       "m_nCurScheme(1)!!!\n\033[0m"))
        << out;
    EXPECT_TRUE(sent().empty());
}

// Gamma is sent and the call returns 0, but no row has an entry to hold the 4. The failed
// recording shows up in the trace alone, so a caller cannot tell from the result that the value
// was not kept.
TEST_F(CacheTest, AppliedKeyMissingFromRowStaysAppliedAndIsTraced) {
    A::setCurScheme(c, 0);
    setDebugSign("6\n");
    std::vector<std::vector<KeyVal>> before = allRows();
    std::string out = captureStdout([&] { EXPECT_EQ(0, c.setParameter(KEY_GAMMA, 4, true)); });
    EXPECT_EQ((SentList{{0x9e0, 4}}), sent());
    EXPECT_EQ(before, allRows());
    EXPECT_NE(std::string::npos, out.find("SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[0].key(2528), "
                                          "p_pKeyval[0].value(4),  maybe jixin\n"))
        << out;
}

struct FailCase {
    // The code that the simulated library returns for the set command.
    int result;
    // Whether the failure trace is expected; the code does not change what setParameter returns.
    bool traced;
};

// KEY_CONTRAST is 0x931, or 2353, so each failure comes back as -2353, even for the positive code
// 7. The library's own code is visible in the trace alone, and there just for -1, -4 and -5.
TEST_F(CacheTest, HandlerFailureReturnsMinusKeyAndTracesOnlyLibraryCodes) {
    const FailCase cases[] = {{-1, true}, {-2, false}, {-3, false}, {-4, true}, {-5, true}, {7, false}};
    A::setCurScheme(c, 0);
    setDebugSign("6\n");
    for (const FailCase& tc : cases) {
        SCOPED_TRACE(tc.result);
        iasim::clearFailures();
        iasim::failCommand(0x931, IA_CMD_OPT_SET, tc.result);
        std::vector<std::vector<KeyVal>> before = allRows();
        int nRet = 0;
        std::string out = captureStdout([&] { nRet = c.setParameter(KEY_CONTRAST, 70, true); });
        EXPECT_EQ(-2353, nRet);
        // A value that the library refused must not be recorded, or the next attempt with the same
        // value would be skipped as already applied.
        EXPECT_EQ(before, allRows());
        std::string trace = "set KEY_CONTRAST (2353,70) func:&ISensorController::doIaCmd ia_cmd:2353 ~~~failed ia_ret=" +
                            std::to_string(tc.result) + "\n";
        // Comparing two booleans checks both directions: the trace must be there for the traced
        // codes and absent for the others.
        EXPECT_EQ(tc.traced, out.find(trace) != std::string::npos) << out;
    }
}

// Records are applied in order up to the first failure, with no rollback. Brightness and
// saturation are sent and recorded, contrast is sent and refused, and sharpness and iris size are
// not tried.
TEST_F(CacheTest, FailingThirdRecordStopsTheTable) {
    A::setCurScheme(c, 1);
    iasim::failCommand(0x931, IA_CMD_OPT_SET);
    KeyVal records[] = {{KEY_BRIGHTNESS, 61}, {KEY_SATURATION, 41}, {KEY_CONTRAST, 71}, {KEY_SHARPNESS, 31},
                        {KEY_IRIS_SIZE, 4}};
    // The expected row 1 keeps the two values applied before the failure; contrast and everything
    // after it stay as they were.
    std::vector<std::vector<KeyVal>> expect = allRows();
    for (KeyVal& kv : expect[1]) {
        if (kv.key == KEY_BRIGHTNESS) kv.value = 61;
        if (kv.key == KEY_SATURATION) kv.value = 41;
    }
    EXPECT_EQ(-2353, c.setParameters(records, 5, true));
    // The refused contrast command is in this list too, since the journal holds calls with their
    // results and not just successful ones.
    EXPECT_EQ((SentList{{0x22, 61}, {0x921, 41}, {0x931, 71}}), sent());
    EXPECT_EQ(-1, iasim::callsFor(0x931, IA_CMD_OPT_SET).at(0).result);
    EXPECT_EQ(expect, allRows());
}

// A key without a map entry is no reason to refuse the call. It is reported on the console and in
// the error log, then sent with the key as its command (0x1234 is the 4660 in the texts), and the
// result is 0. No row holds the key, so nothing is recorded.
TEST_F(CacheTest, UnknownKeyIsReportedThenSentAsItsOwnCommand) {
    A::setCurScheme(c, 0);
    std::vector<std::vector<KeyVal>> before = allRows();
    std::string out = captureStdout([&] { EXPECT_EQ(0, c.setParameter(0x1234, 7, true)); });
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31m[sensor assert] file:ISensorController.cpp "
                                          "fun:setParameters line:"))
        << out;
    EXPECT_NE(std::string::npos, out.find("-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)   "
                                          "~~~Assertion failed.\n\033[0m"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31mp_pKeyval[0].key(4660)\033[0m")) << out;
    EXPECT_EQ((SentList{{0x1234, 7}}), sent());
    EXPECT_EQ(before, allRows());
    std::string log = readFile("/mnt/mtd/log/SensorError.log");
    EXPECT_NE(std::string::npos, log.find("p_pKeyval[0].key(4660)")) << log;

    // At level 6 the fallback entry shows in the traces.
    setDebugSign("6\n");
    // Drops the command of the first call, so that the last check sees the second one by itself.
    iasim::clearJournal();
    out = captureStdout([&] { EXPECT_EQ(0, c.setParameter(0x1234, 8, false)); });
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[32mnot find (4660) \n\033[0m")) << out;
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31m====================== set unknow key (4660,8) "
                                          "func:ISensorController::doIaCmd ia_cmd:4660 =====================\n"))
        << out;
    EXPECT_EQ((SentList{{0x1234, 8}}), sent());
}

// While a switch is in progress, values are compared with the row of the scheme being left,
// because those are the values the library still has. Brightness 70 and saturation 44 equal scheme
// 2 and are skipped; contrast 50 differs from 55 and is sent.
TEST_F(CacheTest, SwitchFromTwoToThreeSkipsValuesEqualToSchemeTwo) {
    setValues(2, {{KEY_BRIGHTNESS, 70}, {KEY_CONTRAST, 55}, {KEY_SATURATION, 44}});
    setValues(3, {{KEY_BRIGHTNESS, 50}, {KEY_CONTRAST, 50}, {KEY_SATURATION, 44}});
    beginSwitch(2, 3);
    // Equal to scheme 2 is skipped, although scheme 3's row differs.
    KeyVal records[] = {{KEY_BRIGHTNESS, 70}, {KEY_CONTRAST, 50}, {KEY_SATURATION, 44}};
    EXPECT_EQ(0, c.setParameters(records, 3, true));
    EXPECT_EQ((SentList{{0x931, 50}}), sent());
    // Scheme 3 keeps its own 50: the skipped 70 is not written into its row.
    EXPECT_EQ(50, value(3, KEY_BRIGHTNESS));
    EXPECT_EQ(50, value(3, KEY_CONTRAST));
    // The first half set up a switch by hand and did not finish it, so its flags are cleared by
    // hand before a real switch starts.
    A::setFlags(c, 0);

    // The real switch does the same with scheme 3's own table.
    A::setCurScheme(c, 2);
    iasim::clearJournal();
    EXPECT_EQ(SNS_SUCCESS, c.switch_to(3));
    // Scheme 3's brightness 50 differs from 70 and its contrast 50 from 55, so both go out.
    // Saturation is 44 in both rows, and the remaining keys are equal too, so they cost no
    // command.
    EXPECT_EQ((SentList{{0x22, 50}, {0x931, 50}}), sent());
    EXPECT_EQ(3, A::curScheme(c));
    EXPECT_EQ(2, A::lastScheme(c));
    // The flag has to be gone after the switch, or later single values would still be compared
    // with scheme 2.
    EXPECT_EQ(0u, A::flags(c) & switching_flag);
}

// A whole table (enough records for the rows to be indexed) and a single
// record find a key at its first entry of each row, also where the row it
// is compared with lists the keys in another order.
TEST_F(CacheTest, EachRecordMeetsTheFirstEntryOfItsKey) {
    const std::vector<KeyVal> table = schemeTable({{KEY_BRIGHTNESS, 50},
                                                   {KEY_CONTRAST, 50},
                                                   {KEY_SATURATION, 40},
                                                   {KEY_BRIGHTNESS, 99},
                                                   {KEY_SHARPNESS, 30},
                                                   {KEY_GAMMA, 1},
                                                   {KEY_FREEZE, 0}});
    for (bool bWhole : {true, false}) {
        SCOPED_TRACE(bWhole ? "whole table" : "one record at a time");
        setUpTables(kSchemes, table);
        A::setCurScheme(c, 0);
        iasim::clearJournal();
        std::vector<KeyVal> records = row(0);
        ASSERT_GE(records.size(), 8u);
        auto apply = [&](std::vector<KeyVal>& t) {
            if (bWhole) return c.setParameters(t.data(), static_cast<u32>(t.size()), true);
            for (KeyVal& kv : t) {
                int nRet = c.setParameters(&kv, 1, true);
                if (nRet != 0) return nRet;
            }
            return 0;
        };
        // Brightness 50 is the first entry's value: skipped. 99 is the second
        // entry's only: sent, and recorded in the first.
        EXPECT_EQ(0, apply(records));
        EXPECT_EQ((SentList{{0x22, 99}}), sent());
        KeyVal* pRow = A::row(c, 0);
        EXPECT_EQ(99, pRow[POS_WINDOW_SIZE].value);
        EXPECT_EQ(99, pRow[POS_WINDOW_SIZE + 3].value);
        pRow[POS_WINDOW_SIZE + 3].value = 7;

        // A switch from a row that holds contrast and saturation the other
        // way round: each key compared with that row's own entry.
        KeyVal* pLast = A::row(c, 1);
        std::swap(pLast[POS_WINDOW_SIZE + 1], pLast[POS_WINDOW_SIZE + 2]);
        pLast[POS_WINDOW_SIZE + 1].value = 41;  // saturation
        beginSwitch(1, 0);
        iasim::clearJournal();
        records = row(0);
        EXPECT_EQ(0, apply(records));
        // Brightness 99 against 50, saturation 40 against 41, the second
        // brightness 7 against the first 50.
        EXPECT_EQ((SentList{{0x22, 99}, {0x921, 40}, {0x22, 7}}), sent());
        EXPECT_EQ(7, pRow[POS_WINDOW_SIZE].value);
        A::setFlags(c, 0);
    }
}

// Two checks that a set makes only for a key outside the map: no row of
// the map sends a record with its 32-bit value, and none that doIaCmd
// sends is a lens step that moves other keys.
TEST_F(CacheTest, MapRowsNeedNoRecordOrStepCheck) {
    for (const MapRow& row : kMapRows) {
        SCOPED_TRACE(row.key_name);
        std::string handler = row.handler;
        if (handler == "doIaCmd" || handler == "doIaCmd_User") {
            EXPECT_EQ(0u, ia_record_size(row.ia_cmd));
        }
        SnsUnappliedWord words[SNS_UNAPPLIED_WORD_NUM] = {};
        if (handler == "doIaCmd") {
            EXPECT_FALSE(snsMarkChangedBy(words, row.ia_cmd, 1, 0));
        }
    }
}

// The two accessors report failure differently. Writing gives -2 for a row that may not be written
// and -1 for a key the row lacks; reading gives -1 for both. A failed read leaves the output
// variable alone, which the 1234 put in beforehand makes visible.
TEST_F(CacheTest, CacheRowAccess) {
    u32 v = 1234;
    // setKeyValToCache: user rows only unless any row is allowed.
    EXPECT_EQ(-2, c.setKeyValToCache(kFactory, KEY_BRIGHTNESS, 1, false));
    EXPECT_EQ(50, value(kFactory, KEY_BRIGHTNESS));
    EXPECT_EQ(5, c.setKeyValToCache(kFactory, KEY_BRIGHTNESS, 1, true));
    EXPECT_EQ(1, value(kFactory, KEY_BRIGHTNESS));
    EXPECT_EQ(-1, c.setKeyValToCache(0, KEY_GAMMA, 1, false));
    // A current scheme of -1 turns into a huge unsigned row number here; it has to be refused
    // instead of being used as an index.
    EXPECT_EQ(-2, c.setKeyValToCache(static_cast<u32>(-1), KEY_BRIGHTNESS, 1, false));
    // getKeyValFromCache: the factory row is readable, beyond it is not.
    EXPECT_EQ(5, c.getKeyValFromCache(kFactory, KEY_BRIGHTNESS, v));
    EXPECT_EQ(1u, v);
    // The successful read above left 1 in the variable, so the marker value is set again before
    // the failing reads.
    v = 1234;
    EXPECT_EQ(-1, c.getKeyValFromCache(0, KEY_GAMMA, v));
    EXPECT_EQ(1234u, v);
    setDebugSign("6\n");
    std::string out = captureStdout([&] { EXPECT_EQ(-1, c.getKeyValFromCache(static_cast<u32>(-1), KEY_BRIGHTNESS, v)); });
    EXPECT_EQ("\033[0m\033[0mcan not find val, invalid sheme(-1) \n\033[0m", out);
    EXPECT_EQ(1234u, v);
    // Row 5 is the first one past the factory row, the tightest test of the upper bound.
    EXPECT_EQ(-1, c.getKeyValFromCache(kFactory + 1, KEY_BRIGHTNESS, v));
    EXPECT_EQ(1234u, v);
}

// A key held by the current row is answered from memory, without a library call: scheme 2 gives 30
// for brightness. A key the row lacks costs one read command.
TEST_F(CacheTest, GetParameterReadsTheRowElseTheLibrary) {
    A::setCurScheme(c, 2);
    int v = -1;
    EXPECT_TRUE(c.getParameter(KEY_BRIGHTNESS, v));
    EXPECT_EQ(30, v);
    EXPECT_TRUE(iasim::journal().empty());

    // A key in no table is read back with the key itself as command.
    iasim::setValue(KEY_GAMMA, 3);
    EXPECT_TRUE(c.getParameter(KEY_GAMMA, v));
    EXPECT_EQ(3, v);
    ASSERT_EQ(1u, iasim::journal().size());
    EXPECT_EQ(0x9e0u, iasim::journal()[0].cmd);
    EXPECT_EQ(static_cast<u32>(IA_CMD_OPT_GET), iasim::journal()[0].opt);

    // The mirror value is the mirror key's.
    iasim::setValue(KEY_MIRROR, 2);
    EXPECT_TRUE(c.getMirrorValue(v));
    EXPECT_EQ(2, v);
    EXPECT_EQ(1u, iasim::callsFor(0x950, IA_CMD_OPT_GET).size());

    // The factory row as current scheme.
    A::setCurScheme(c, static_cast<int>(kFactory));
    EXPECT_TRUE(c.getParameter(KEY_BRIGHTNESS, v));
    EXPECT_EQ(50, v);

    // A failing read is a failed check and false.
    iasim::failCommand(0x9e0, IA_CMD_OPT_GET);
    // A marker that must survive: a failing read returns false and does not touch the caller's
    // variable.
    v = 77;
    bool bOk = true;
    std::string out = captureStdout([&] { bOk = c.getParameter(KEY_GAMMA, v); });
    EXPECT_FALSE(bOk);
    EXPECT_EQ(77, v);
    EXPECT_NE(std::string::npos, out.find("[sensor assert] file:ISensorController.cpp fun:getParameter line:")) << out;
    EXPECT_NE(std::string::npos,
              out.find("SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)   ~~~Assertion failed.\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31mget key(2528) val from 2a err\033[0m")) << out;
}

// doIaCmd_User drops its command under mask 0x39; a dropped command counts
// as applied and is recorded.
struct DropCase {
    // One flag per case, so that each is tested apart from the others; 0 is the idle state.
    u32 flag;
    bool dropped;
};

// The init, reset, reset-last and switching flags suppress the command, while uninit and ready let
// it through. Both outcomes return 0 and record 30, so the result does not reveal whether the
// library got the value.
TEST_F(CacheTest, OneShotCommandsDroppedWhileATableIsApplied) {
    const DropCase cases[] = {{0, false},           {init_flag, true},       {uinit_flag, false},
                              {ready_flag, false},  {reset_flag, true},      {reset_last_flag, true},
                              {switching_flag, true}};
    setDebugSign("6\n");
    for (const DropCase& tc : cases) {
        SCOPED_TRACE(tc.flag);
        A::setCurScheme(c, 0);
        // With the switching flag set, the comparison uses the last scheme's row. Making it row 0
        // as well keeps 25 as the compared value in every case.
        A::setLastScheme(c, 0);
        // Each case records 30, so without this reset the next one would find 30 already applied
        // and skip it before the handler could decide anything.
        setValue(0, KEY_SENSOR_FPS, 25);
        A::setFlags(c, tc.flag);
        iasim::clearJournal();
        int nRet = -1;
        std::string out = captureStdout([&] { nRet = c.setParameter(KEY_SENSOR_FPS, 30, true); });
        EXPECT_EQ(0, nRet);
        EXPECT_EQ(30, value(0, KEY_SENSOR_FPS));
        EXPECT_EQ(tc.dropped ? SentList() : SentList({{0x9a0, 30}}), sent());
        EXPECT_EQ(tc.dropped, out.find("ignored auto focus once !!!\n") != std::string::npos) << out;

        // The same rule on the handler itself, for a lens step.
        iasim::clearJournal();
        int v = 1;
        // Calling the handler directly leaves out the cache comparison, so the flags alone decide
        // whether the step is sent.
        EXPECT_EQ(0, c.doIaCmd_User(0x621, IA_CMD_OPT_SET, &v));
        EXPECT_EQ(tc.dropped ? SentList() : SentList({{0x621, 1}}), sent());
    }
}

// doIaCmd writes the value read into the caller's variable, here 7 before and 61 after. It hands
// back the library's result unchanged, unlike setParameter, which turns a failure into minus the
// key.
TEST_F(CacheTest, DispatchPassesReadsAndFailuresThrough) {
    iasim::setValue(KEY_SATURATION, 61);
    setDebugSign("6\n");
    int v = 7;
    std::string out = captureStdout([&] { EXPECT_EQ(0, c.doIaCmd(KEY_SATURATION, IA_CMD_OPT_GET, &v)); });
    EXPECT_EQ(61, v);
    // The value before the call, then the value read.
    EXPECT_EQ(0u, out.find("\033[0m\033[0m[sensor dbg] file:ISensorController.cpp fun:doIaCmd line:")) << out;
    size_t nBegin = out.find("====================== cmd:2337 dir:1 val:7 =====================begin\n\033[0m");
    size_t nEnd = out.find("====================== cmd:2337 dir:1 val:61 =====================end\n\033[0m");
    EXPECT_NE(std::string::npos, nBegin) << out;
    EXPECT_NE(std::string::npos, nEnd) << out;
    // Finding both traces is not enough; the one with the old value must come first.
    EXPECT_LT(nBegin, nEnd) << out;

    iasim::failCommand(KEY_SATURATION, IA_CMD_OPT_SET, -1);
    v = 5;
    EXPECT_EQ(-1, c.doIaCmd(KEY_SATURATION, IA_CMD_OPT_SET, &v));
}

// The traces of the host's single-value calls and of a mapped key.
TEST_F(CacheTest, SingleValueCallsAreTraced) {
    A::setCurScheme(c, 0);
    setDebugSign("6\n");
    std::string out = captureStdout([&] { EXPECT_EQ(0, c.setParameter(KEY_CONTRAST, 66, true)); });
    EXPECT_NE(std::string::npos, out.find("fun:setParameter line:")) << out;
    EXPECT_NE(std::string::npos, out.find("p_Parameters22222222222(2353, 66)\n\033[0m")) << out;
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[31m====================== set KEY_CONTRAST (2353,66) "
                                          "func:&ISensorController::doIaCmd ia_cmd:2353 =====================\n"
                                          "\033[0m"))
        << out;
    // The 66 comes from row 0, where the call above recorded it.
    out = captureStdout([&] {
        int v = 0;
        EXPECT_TRUE(c.getParameter(KEY_CONTRAST, v));
        EXPECT_EQ(66, v);
    });
    EXPECT_NE(std::string::npos, out.find("fun:getParameter line:")) << out;
    EXPECT_NE(std::string::npos, out.find("p_nKey(2353)\n\033[0m")) << out;
}

// A failing record's result is minus its key, whatever the key: never 0,
// which would read as success, and no overflow for keys above INT_MAX.
TEST_F(CacheTest, FailureResultIsNeverSuccess) {
    struct KeyCase {
        u32 key;
        int result;
    };
    // The result is the key negated in 32 bits, with 0 mapped to -1. 0x80000000 is its own
    // negation and gives INT32_MIN, and 0xffffffff is -1 as an int and gives 1. A failure can
    // therefore be positive, so callers must test for nonzero, not for negative.
    const KeyCase cases[] = {{0x1234, -0x1234}, {0, -1}, {0x80000000u, INT32_MIN}, {0xffffffffu, 1}};
    A::setCurScheme(c, 0);
    for (const KeyCase& tc : cases) {
        SCOPED_TRACE(tc.key);
        // Clears the failure set for the previous key, so that just the key of this case fails.
        iasim::clearFailures();
        iasim::failCommand(tc.key, IA_CMD_OPT_SET);
        iasim::clearJournal();
        int nRet = 0;
        captureStdout([&] { nRet = c.setParameter(static_cast<int>(tc.key), 9, true); });
        EXPECT_EQ(tc.result, nRet);
        EXPECT_EQ((SentList{{tc.key, 9}}), sent());
    }
    // Without a map nothing is sent and the refusal is no success either.
    ISensorController fresh;
    for (const KeyCase& tc : cases) {
        SCOPED_TRACE(tc.key);
        iasim::clearJournal();
        int nRet = 0;
        captureStdout([&] { nRet = fresh.setParameter(static_cast<int>(tc.key), 9, true); });
        EXPECT_EQ(tc.result, nRet);
        EXPECT_TRUE(iasim::journal().empty());
    }
}

// Maps a handler name from the expected rows to the member function. An empty name matches no
// entry and gives nullptr, which is what a row without a handler is compared with.
SnsHandler handlerNamed(const std::string& name) {
    const std::pair<const char*, SnsHandler> handlers[] = {
        {"doIaCmd", &ISensorController::doIaCmd},
        {"doIaCmd_User", &ISensorController::doIaCmd_User},
        {"doHwdr", &ISensorController::doHwdr},
        {"doDIS", &ISensorController::doDIS},
        {"doImageAdjust", &ISensorController::doImageAdjust},
        {"doMirror", &ISensorController::doMirror},
        {"doBeaway", &ISensorController::doBeaway},
        {"doDNThr", &ISensorController::doDNThr},
        {"doDNTime", &ISensorController::doDNTime},
    };
    for (const auto& h : handlers)
        if (name == h.first) return h.second;
    return nullptr;
}

// Looking up each key must return the position of its row, so the order counts. A key that
// occurred twice would fail, because one look-up cannot return both positions.
TEST_F(CacheTest, MapHoldsEveryRowInOrder) {
    EXPECT_EQ(kMapRowCount, g_nKeyCmdNum);
    EXPECT_EQ(g_pKeyCmdMap, A::keyCmdMap(c));
    // The count check above does not stop the test, so the loop is bounded by both counts and
    // cannot run past the shorter table.
    for (size_t i = 0; i < kMapRowCount && i < g_nKeyCmdNum; ++i) {
        const MapRow& row = kMapRows[i];
        SCOPED_TRACE(row.key_name);
        std::string handlerName = *row.handler ? std::string("&ISensorController::") + row.handler : "NULL";
        keycmd out;
        // Fills the entry with a pattern so that a field the look-up forgets to set does not match
        // by chance.
        memset(static_cast<void*>(&out), 0x5a, sizeof(out));
        EXPECT_EQ(static_cast<int>(i), c.findFromKeyCmdMap(A::keyCmdMap(c), row.key, out));
        EXPECT_EQ(row.key, out.key);
        EXPECT_EQ(row.ia_cmd, out.ia_cmd);
        EXPECT_TRUE(handlerNamed(row.handler) == out.handler);
        EXPECT_STREQ(row.key_name, out.key_name);
        EXPECT_EQ(handlerName, out.handler_name);
    }
}

// A failed look-up returns -1 and must leave the caller's entry as it was, byte for byte. Both
// entries are filled and copied as raw bytes, so padding compares equal as well.
TEST_F(CacheTest, KeyMissingFromTheMapIsTracedAndLeavesTheEntry) {
    keycmd out;
    memset(static_cast<void*>(&out), 0x5a, sizeof(out));
    keycmd untouched;
    memcpy(static_cast<void*>(&untouched), &out, sizeof(out));
    setDebugSign("6\n");
    std::string text = captureStdout([&] { EXPECT_EQ(-1, c.findFromKeyCmdMap(A::keyCmdMap(c), 0x99, out)); });
    EXPECT_EQ(0, memcmp(&untouched, &out, sizeof(out)));
    EXPECT_EQ("\033[0m\033[0mcand not find key-cmd while key=153\n\033[0m", text);
}

}  // namespace
