// Scheme and mode administration: choosing the active scheme, the
// parameter mode, the window check and storing the active scheme.
#include <sys/stat.h>

#include <atomic>

#include "ControllerFixture.h"

namespace {

// Runs the controller's host calls for choosing a scheme, setting the parameter mode and flushing
// against hand-built tables and a simulated camera library. The usual path is to put the
// controller into a known state through the accessor A, make one call, then compare its return
// value, the keys sent to the library, the printed check reports and the scheme files. Most of the
// tests share one starting point: four schemes that differ in a few known values, with scheme 1
// active. The last two groups start from a table that is too short and from no tables at all.
const u32 kSchemes = 4;
// The factory row follows the last scheme, so its index equals the number of schemes. It is also
// the highest index setParamScheme accepts.
const int kFactory = static_cast<int>(kSchemes);

// The five window entries come first in the table, so brightness, contrast and saturation sit at
// indices 5, 6 and 7. The tests below rely on these positions.
std::vector<KeyVal> factoryTable() {
    return schemeTable({{KEY_BRIGHTNESS, 50}, {KEY_CONTRAST, 50}, {KEY_SATURATION, 40}});
}

// Gives schemes 0 to 3 brightness 10, 20, 30 and 40, while the factory row keeps 50. Contrast is
// 50 everywhere except 22 in scheme 2, and saturation is 40 throughout, so a switch between
// schemes has no reason to send it.
class AdminTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        setUpTables(kSchemes, factoryTable());
        for (u32 r = 0; r < kSchemes; ++r) {
            KeyVal* p = A::row(c, r);
            p[5].value = 10 * static_cast<int>(r + 1);  // brightness differs per scheme
        }
        A::row(c, 2)[6].value = 22;  // contrast of scheme 2
        A::setCurScheme(c, 1);
    }
};

// One switch from scheme from to scheme to. A refused choice must leave expectCur equal to from,
// send nothing and print the range check once.
struct SchemeCase {
    const char* name;
    int from;
    int to;
    bool expect;
    int expectCur;
    SentList expectSent;
    bool reported;
};

TEST_F(AdminTest, ChooseScheme) {
    // Going from 1 to 2 changes brightness from 20 to 30 and contrast from 50 to 22; saturation is
    // equal and must not appear. Going on to the factory row brings both back to 50.
    const SchemeCase cases[] = {
        {"to another scheme: only differing keys", 1, 2, true, 2, {{0x22, 30}, {0x931, 22}}, false},
        {"to the factory row", 2, kFactory, true, kFactory, {{0x22, 50}, {0x931, 50}}, false},
        {"to the active scheme: nothing sent", 3, 3, true, 3, {}, false},
        {"below range", 1, -1, false, 1, {}, true},
        {"above range", 1, kFactory + 1, false, 1, {}, true},
    };
    for (const SchemeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Sets the index directly, so a case does not depend on where the one before it ended.
        A::setCurScheme(c, tc.from);
        iasim::clearJournal();
        bool bRet = false;
        std::string out = captureStdout([&] { bRet = c.setParamScheme(tc.to); });
        EXPECT_EQ(tc.expect, bRet);
        // No case expects -7, so a getter that leaves its argument alone is noticed.
        int nScheme = -7;
        EXPECT_TRUE(c.getParamScheme(nScheme));
        EXPECT_EQ(tc.expectCur, nScheme);
        EXPECT_EQ(tc.expectSent, sent());
        EXPECT_EQ(tc.reported ? 1 : 0,
                  failedChecks(out, "p_nScheme >= 0 && (u32)p_nScheme <= g_stSysConf.nSchemeSum"));
        if (tc.reported) {
            EXPECT_NE(std::string::npos, out.find("p_nScheme(" + std::to_string(tc.to) + ")\n"));
        }
        // An accepted choice records the scheme it came from, even when it chose the active one
        // again (3 to 3 gives 3).
        if (tc.expect) {
            EXPECT_EQ(tc.from, A::lastScheme(c));
        }
    }
}

TEST_F(AdminTest, RefusedKeyDuringChoiceStillSwitches) {
    // The library refuses brightness, one of the two keys that differ between schemes 1 and 2. The
    // call still returns true and scheme 2 becomes active; the refusal shows only as one printed
    // check.
    iasim::failCommand(0x22, IA_CMD_OPT_SET, -2);
    std::string out = captureStdout([&] { EXPECT_TRUE(c.setParamScheme(2)); });
    EXPECT_EQ(2, A::curScheme(c));
    EXPECT_EQ(1, failedChecks(out, "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)"));
}

TEST_F(AdminTest, ParamMode) {
    struct ModeCase {
        int mode;
        bool reported;
    };
    const ModeCase cases[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
    for (const ModeCase& tc : cases) {
        SCOPED_TRACE(tc.mode);
        std::string out = captureStdout([&] { EXPECT_TRUE(c.setParamMode(tc.mode)); });
        int nMode = -7;
        EXPECT_TRUE(c.getParamMode(nMode));
        EXPECT_EQ(tc.mode, nMode);  // stored even when it failed the check
        EXPECT_EQ(tc.reported ? 1 : 0, failedChecks(out, "0 == p_nMode || 1 == p_nMode"));
        if (tc.reported) {
            EXPECT_NE(std::string::npos, out.find("p_nMode(" + std::to_string(tc.mode) + ")\n"));
        }
    }
}

// ---- waiting for a table application --------------------------------------

struct WaitCase {
    const char* name;
    u32 flag;
    int waits;
    bool scheme;  // setParamScheme, else setParamMode
};

// The wait observer plays the part of the thread that applies a table: it clears the flags on the
// chosen wait. With a count of 3 the call must see the flag still set after waits 1 and 2 and go
// on after the third, so both an early and a late exit change the count.
TEST_F(AdminTest, WaitsIn500msStepsWhileATableIsApplied) {
    const WaitCase cases[] = {
        {"scheme waits for a switch", switching_flag, 3, true},
        {"scheme waits for a reset", reset_flag, 1, true},
        {"scheme waits for a reset to the last values", reset_last_flag, 2, true},
        {"mode waits for a switch", switching_flag, 2, false},
        {"mode waits for a reset", reset_flag, 4, false},
        {"no flag: no wait", 0, 0, true},
        {"other flags do not hold it", init_flag | uinit_flag | ready_flag, 0, false},
    };
    for (const WaitCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        A::setCurScheme(c, 1);
        A::setFlags(c, tc.flag);
        std::atomic<int> nWaits(0);
        std::atomic<int> nOther(0);
        std::atomic<int> nSentDuringWait(0);
        HostClock::setWaitObserver([&](long long us) {
            if (us != 500000) {
                ++nOther;
                return;
            }
            // The journal is cleared just before the call, so anything found in it here was sent
            // before the wait ended.
            nSentDuringWait += static_cast<int>(sent().size());
            // Clears only the bits that hold the call back. With a count of 0 this never matches,
            // so the init, uninit and ready flags stay set throughout the call.
            if (++nWaits == tc.waits) A::setFlags(c, A::flags(c) & ~static_cast<u32>(SNS_TABLE_APPLY_MASK));
        });
        iasim::clearJournal();
        if (tc.scheme) {
            EXPECT_TRUE(c.setParamScheme(2));
            EXPECT_EQ(2, A::curScheme(c));
            EXPECT_EQ((SentList{{0x22, 30}, {0x931, 22}}), sent());
        } else {
            EXPECT_TRUE(c.setParamMode(0));
            EXPECT_EQ(0, A::paramMode(c));
        }
        // The observer refers to counters local to this pass of the loop and must be removed
        // before they go out of scope.
        HostClock::setWaitObserver(nullptr);
        EXPECT_EQ(tc.waits, nWaits.load());
        EXPECT_EQ(0, nOther.load());
        EXPECT_EQ(0, nSentDuringWait.load());  // the switch starts only after the wait
    }
}

// ---- window check and flush -------------------------------------------------

struct WindowCase {
    const char* name;
    int startHour, startMin, endHour, endMin;
    int expect;
    std::string trace;  // debug trace at level 6
};

// Times are compared as hour * 100 + minute, so 10:99 becomes 1099 and still lies before 1100.
// Hour 42949673 gives 4294967300, which cut to 32 bits would be 4, a valid 00:04; the check must
// therefore work on the wider value.
TEST_F(AdminTest, FlushChecksTheWindow) {
    setDebugSign("6\n");
    const WindowCase cases[] = {
        {"23:00 to 01:00", 23, 0, 1, 0, SNS_WINDOW_ORDER_BAD,
         "failed!!!! nParamSchemeStartTime(2300) nParamSchemeEndTime(100)\n"},
        {"00:00 to 24:00", 0, 0, 24, 0, 0, ""},
        {"08:30 to 17:45", 8, 30, 17, 45, 0, ""},
        {"start 24:01", 24, 1, 24, 0, SNS_WINDOW_START_BAD, "failed!!!! nParamSchemeStartTime(2401)\n"},
        {"end 24:01", 0, 0, 24, 1, SNS_WINDOW_END_BAD, "failed!!!! nParamSchemeEndTime(2401)\n"},
        {"start equals end", 10, 0, 10, 0, SNS_WINDOW_ORDER_BAD,
         "failed!!!! nParamSchemeStartTime(1000) nParamSchemeEndTime(1000)\n"},
        {"minutes are not checked on their own", 10, 99, 11, 0, 0, ""},
        {"negative start hour", -1, 0, 10, 0, SNS_WINDOW_START_BAD, ""},
        {"negative end minute", 1, 0, 10, -1, SNS_WINDOW_END_BAD, ""},  // 10:-1 would wrap to 999
        {"negative start minute", 1, -1, 10, 0, SNS_WINDOW_START_BAD, ""},
        {"start hour that wraps 32 bits back into the day", 42949673, 0, 24, 0, SNS_WINDOW_START_BAD,
         "failed!!!! nParamSchemeStartTime(4294967300)\n"},
        {"end hour that wraps 32 bits back into the day", 0, 0, 42949673, 0, SNS_WINDOW_END_BAD,
         "failed!!!! nParamSchemeEndTime(4294967300)\n"},
    };
    for (const WindowCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A file stored by an earlier valid case would otherwise hide a window that was wrongly
        // accepted or refused.
        removeFile(schemeFile(1));
        setWindow(1, 1, tc.startHour, tc.startMin, tc.endHour, tc.endMin);
        EXPECT_EQ(tc.expect, c.paramCheck());
        int nRet = -7;
        // Only the output of flush is captured, so a trace found in it shows that flush checks the
        // window itself.
        std::string out = captureStdout([&] { nRet = c.flush(); });
        EXPECT_EQ(tc.expect, nRet);
        if (tc.expect == 0) {
            EXPECT_EQ(tableBytes(row(1)), readFile(schemeFile(1)));
        } else {
            EXPECT_FALSE(fileExists(schemeFile(1)));
        }
        if (!tc.trace.empty()) {
            EXPECT_NE(std::string::npos, out.find(tc.trace)) << out;
        }
    }
}

TEST_F(AdminTest, FlushWritesOnlyTheActiveScheme) {
    setWindow(1, 1, 8, 0, 18, 0);
    ASSERT_EQ(0, c.setParameter(KEY_SATURATION, 77, true));
    // Values set into another scheme never reach its file through flush.
    A::row(c, 2)[7].value = 99;
    EXPECT_EQ(SNS_SUCCESS, c.flush());
    // Expected file: the factory values with the window 8:00 to 18:00 enabled, scheme 1's own
    // brightness of 20 and the saturation just set.
    std::vector<KeyVal> expect = factoryTable();
    expect[0].value = 1;
    expect[1].value = 8;
    expect[3].value = 18;
    expect[5].value = 20;
    expect[7].value = 77;
    EXPECT_EQ(tableBytes(expect), readFile(schemeFile(1)));
    for (int i : {0, 2, 3}) EXPECT_FALSE(fileExists(schemeFile(i))) << i;
    // The one key sent comes from setParameter; flush itself sends nothing to the library.
    EXPECT_EQ((SentList{{0x921, 77}}), sent());
}

TEST_F(AdminTest, FlushOfTheFactoryRowWritesNothing) {
    ASSERT_TRUE(c.setParamScheme(kFactory));
    EXPECT_EQ(SNS_SUCCESS, c.flush());
    // Includes index 4, so a file made for the factory row itself would be noticed too.
    for (int i = 0; i <= kFactory; ++i) EXPECT_FALSE(fileExists(schemeFile(i))) << i;
}

TEST_F(AdminTest, FlushReportsAFailedWrite) {
    // The window is valid, so the failure expected below can come only from the write.
    setWindow(1, 1, 8, 0, 18, 0);
    // A folder where the scheme file belongs: the file cannot be written.
    ASSERT_EQ(0, mkdir(hostPath("/mnt").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd/code").c_str(), 0755));
    // With a plain file in place of the configuration folder, no scheme file can be created
    // beneath it.
    writeFile("/mnt/mtd/code/config_file", "not a folder");
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = c.flush(); });
    EXPECT_NE(SNS_SUCCESS, nRet);
    EXPECT_NE(SNS_WINDOW_ORDER_BAD, nRet);
    EXPECT_GE(anyFailedChecks(out), 1);
}

// Starts from the plain fixture because AdminTest's set-up writes to entries 5 and 6, which a
// table of three entries does not have.
class ShortTableTest : public ControllerFixture {};

TEST_F(ShortTableTest, TableWithoutWholeWindowIsNotStored) {
    // Fewer than the five window entries.
    setUpTables(kSchemes, {{KEY_SCHEME_ENABLE, 1}, {KEY_SCHEME_START_HOUR, 0}, {KEY_SCHEME_START_MIN, 0}});
    A::setCurScheme(c, 0);
    EXPECT_EQ(SNS_WINDOW_ORDER_BAD, c.paramCheck());
    EXPECT_EQ(SNS_WINDOW_ORDER_BAD, c.flush());
    EXPECT_FALSE(fileExists(schemeFile(0)));
}

// ---- before the tables exist ----------------------------------------------

class AdminWithoutTablesTest : public ControllerFixture {};

TEST_F(AdminWithoutTablesTest, HostCallsRefuseWithoutCrash) {
    // Scheme 0 passes the range check with either count, so the refusal must come from the missing
    // tables.
    for (u32 nSchemeSum : {0u, kSchemes}) {  // before the first init, after uinit
        SCOPED_TRACE(nSchemeSum);
        g_stSysConf.nSchemeSum = nSchemeSum;
        std::string out = captureStdout([&] { EXPECT_FALSE(c.setParamScheme(0)); });
        EXPECT_EQ(1, failedChecks(out, "NULL != m_ppUserKeyVal"));
        // Nothing to store is no failure: no report, so no abort either.
        setDebugSign("1\n1\n");
        out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, c.flush()); });
        // The next pass expects a printed report again, so the debug setting must not last until
        // then.
        clearDebugSign();
        EXPECT_EQ("", out);
        int nScheme = 7;
        EXPECT_TRUE(c.getParamScheme(nScheme));
        EXPECT_EQ(-1, nScheme);
        // The window check fails without a table, yet flush above reports success: it has to
        // notice that there is nothing to store before it judges the window.
        EXPECT_EQ(SNS_WINDOW_ORDER_BAD, c.paramCheck());
        EXPECT_TRUE(iasim::journal().empty());
        EXPECT_FALSE(fileExists(schemeFile(0)));
    }
}

}  // namespace
