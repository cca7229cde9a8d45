// Restore of stored values: one key, the exposure and focus modes, and the
// active scheme as last flushed.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ControllerFixture.h"

namespace {

const u32 kSchemes = 4;

std::vector<KeyVal> factoryTable() {
    return schemeTable({{KEY_BRIGHTNESS, 50},
                        {KEY_CONTRAST, 50},
                        {KEY_EXPOSE_MODE, 0},
                        {KEY_AUTO_FOCUS_MODE, 0},
                        {KEY_SATURATION, 40}});
}

// Scheme 1 is active and holds its own values.
std::vector<KeyVal> scheme1() {
    std::vector<KeyVal> t = factoryTable();
    setValueIn(t, KEY_BRIGHTNESS, 61);
    setValueIn(t, KEY_CONTRAST, 62);
    setValueIn(t, KEY_EXPOSE_MODE, 2);
    setValueIn(t, KEY_AUTO_FOCUS_MODE, 1);
    return t;
}

class RestoreTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        setUpTables(kSchemes, factoryTable());
        setRow(1, scheme1());
        A::setCurScheme(c, 1);
    }
};

struct RestoreCase {
    const char* name;
    int key;
    uint32_t refuse;  // command refused with -2, 0: none
    int expectResult;
    SentList expectSent;
    bool reported;
};

TEST_F(RestoreTest, RestoreOneKey) {
    const RestoreCase cases[] = {
        {"stored brightness sent again", KEY_BRIGHTNESS, 0, 0, {{0x22, 61}}, false},
        {"key in no table", 0x1234, 0, -1, {}, true},
        {"minus one is looked up like any key", -1, 0, -1, {}, true},
        {"scheme key found, nothing sent", KEY_SCHEME_ENABLE, 0, 0, {}, false},
        {"library refuses", KEY_CONTRAST, 0x931, -static_cast<int>(KEY_CONTRAST), {{0x931, 62}}, false},
    };
    for (const RestoreCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        iasim::clearFailures();
        if (tc.refuse != 0) iasim::failCommand(tc.refuse, IA_CMD_OPT_SET, -2);
        // The host changed the value without recording it.
        c.setParameter(KEY_BRIGHTNESS, 10, false);
        iasim::clearJournal();
        int nRet = 0;
        std::string out = captureStdout([&] { nRet = c.restore(tc.key); });
        EXPECT_EQ(tc.expectResult, nRet);
        EXPECT_EQ(tc.expectSent, sent());
        EXPECT_EQ(scheme1(), row(1));
        EXPECT_EQ(tc.reported ? 1 : 0, failedChecks(out, "-1 != nPos"));
        if (tc.reported) {
            EXPECT_NE(std::string::npos, out.find("restore key(" + std::to_string(tc.key) +
                                                  ") failed! make sure it is sensor ui key \n"));
        }
    }
}

TEST_F(RestoreTest, WhatTheHandlerWritesLandsInTheTable) {
    setUpTables(kSchemes, schemeTable({{KEY_BRIGHTNESS, 50}, {KEY_WDR_MODE, 1}}));
    A::setCurScheme(c, 1);
    // WDR not offered at this frame rate: the handler holds the mode at 0.
    setshowWDRFalg(false);
    EXPECT_EQ(SNS_SUCCESS, c.restore(KEY_WDR_MODE));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(0, value(1, KEY_WDR_MODE));
    EXPECT_EQ(1, value(0, KEY_WDR_MODE));
}

TEST_F(RestoreTest, RestoreReadsTheFactoryRowWhenItIsActive) {
    A::setCurScheme(c, static_cast<int>(kSchemes));
    EXPECT_EQ(0, c.restore(KEY_BRIGHTNESS));
    EXPECT_EQ((SentList{{0x22, 50}}), sent());
}

struct AeCase {
    const char* name;
    uint32_t refuse;
    bool expect;
    SentList expectSent;
};

TEST_F(RestoreTest, RestoreAeMode) {
    const AeCase cases[] = {
        {"both restored", 0, true, {{0x10, 2}, {0x600, 1}}},
        {"refused exposure mode leaves the focus mode alone", 0x10, false, {{0x10, 2}}},
        {"refused focus mode", 0x600, false, {{0x10, 2}, {0x600, 1}}},
    };
    for (const AeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        iasim::clearFailures();
        if (tc.refuse != 0) iasim::failCommand(tc.refuse, IA_CMD_OPT_SET, -2);
        iasim::clearJournal();
        EXPECT_EQ(tc.expect, c.restoreAeMode());
        EXPECT_EQ(tc.expectSent, sent());
    }
}

// ---- resetToLastParameters ------------------------------------------------

TEST_F(RestoreTest, LastStoredValuesComeBack) {
    writeFile(schemeFile(1), tableBytes(scheme1()));
    ASSERT_EQ(0, c.setParameter(KEY_CONTRAST, 80, true));
    ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 10, false));  // never recorded
    iasim::clearJournal();

    // The flag is up while the stored values are applied, and down afterwards.
    std::atomic<int> nWithFlag(0);
    iasim::setCallObserver([&](const iasim::Call&) {
        if (A::flags(c) & reset_last_flag) ++nWithFlag;
    });
    std::string out = captureStdout([&] { EXPECT_TRUE(c.resetToLastParameters()); });
    iasim::setCallObserver(nullptr);

    // Only the contrast differs from the active table; the brightness the
    // host sent without recording is not sent again.
    EXPECT_EQ((SentList{{0x931, 62}}), sent());
    EXPECT_EQ(1, nWithFlag.load());
    EXPECT_EQ(0u, A::flags(c) & reset_last_flag);
    EXPECT_EQ(scheme1(), row(1));
    EXPECT_EQ(0, anyFailedChecks(out));
}

TEST_F(RestoreTest, FactoryRowOrNoSchemeHasNothingToReload) {
    for (int nScheme : {static_cast<int>(kSchemes), -1}) {
        SCOPED_TRACE(nScheme);
        A::setCurScheme(c, nScheme);
        std::string out = captureStdout([&] { EXPECT_TRUE(c.resetToLastParameters()); });
        EXPECT_TRUE(iasim::journal().empty());
        EXPECT_EQ(0, anyFailedChecks(out));
        EXPECT_EQ(factoryTable(), row(kSchemes));
    }
}

TEST_F(RestoreTest, FactoryRowReloadDoesNotWaitForTheMutex) {
    A::setCurScheme(c, static_cast<int>(kSchemes));
    // setParamMode holds the mutex while it waits for a switch to end; in
    // that time another thread reloads. The reloading thread exists before
    // the wait and is only let go from it, and only the host thread's first
    // wait acts: a wait on the reloading thread, or a later one, changes
    // nothing, so no thread is started or awaited twice.
    A::setFlags(c, switching_flag);
    const std::thread::id host = std::this_thread::get_id();
    std::promise<void> gate;
    bool bGateOpen = false;  // host thread only
    std::promise<bool> reloaded;
    std::future<bool> result = reloaded.get_future();
    std::thread reloader([&] {
        gate.get_future().wait();
        reloaded.set_value(c.resetToLastParameters());
    });
    int nHostWaits = 0;  // host thread only
    bool bDoneWhileHeld = false;
    HostClock::setWaitObserver([&](long long) {
        if (std::this_thread::get_id() != host || nHostWaits++ != 0) return;
        bGateOpen = true;
        gate.set_value();
        // Bounded, so that a reload that does wait for the mutex fails here
        // and then finishes once the switch has ended and the mutex is free.
        bDoneWhileHeld = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        A::setFlags(c, 0);
    });
    EXPECT_TRUE(c.setParamMode(1));
    HostClock::setWaitObserver(nullptr);
    if (!bGateOpen) gate.set_value();
    reloader.join();
    EXPECT_EQ(1, nHostWaits);
    EXPECT_TRUE(bDoneWhileHeld);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(iasim::journal().empty());
    EXPECT_EQ(0u, A::flags(c));
}

TEST_F(RestoreTest, ReloadTracesAnEmptyLine) {
    A::setCurScheme(c, static_cast<int>(kSchemes));
    setDebugSign("6\n");
    std::string out = captureStdout([&] { EXPECT_TRUE(c.resetToLastParameters()); });
    // The header line, then a line of its own with nothing on it.
    const std::string head = "\033[0m\033[0m[sensor dbg] file:ISensorController.cpp fun:resetToLastParameters line:";
    ASSERT_EQ(0u, out.find(head)) << out;
    size_t nDigits = out.find_first_not_of("0123456789", head.size());
    ASSERT_NE(std::string::npos, nDigits);
    EXPECT_LT(head.size(), nDigits);
    EXPECT_EQ("\n\n\033[0m", out.substr(nDigits));
}

TEST_F(RestoreTest, MissingFileAppliesNothing) {
    ASSERT_EQ(0, c.setParameter(KEY_CONTRAST, 80, true));
    // Left over from an earlier user of the scratch table.
    ASSERT_EQ(0, c.setParameters("(34,1)(2353,2)", false));
    iasim::clearJournal();
    std::string out = captureStdout([&] { EXPECT_FALSE(c.resetToLastParameters()); });
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(80, valueOf(row(1), KEY_CONTRAST));
    // The reader's own reports, and no other.
    EXPECT_TRUE(failedChecksAre(out, {{"file.open(file_name)", 1}, {"nSize == sizeof(KeyVal)*p_nKeyValNum", 1}}));
    EXPECT_EQ("keyValFromFile", printedChecks(out).at(0).func);
    EXPECT_EQ("file_name(" + schemeFile(1) + ")\n", printedChecks(out).at(0).detail);
    EXPECT_EQ(0u, A::flags(c) & reset_last_flag);
}

TEST_F(RestoreTest, ShortFileAppliesOnlyWholeRecords) {
    // Rows of 10 entries; the file holds records 0 to 6 and half of record 7.
    std::vector<KeyVal> stored = scheme1();
    setValueIn(stored, KEY_BRIGHTNESS, 71);    // record 5
    setValueIn(stored, KEY_CONTRAST, 72);      // record 6
    setValueIn(stored, KEY_EXPOSE_MODE, 3);    // record 7, its value not in the file
    setValueIn(stored, KEY_SATURATION, 44);    // record 9, not in the file
    writeFile(schemeFile(1), tableBytes(stored).substr(0, 8 * 7 + 4));
    // Stale entries in the scratch table where the file ends.
    m_vecScratch[7] = KeyVal{KEY_EXPOSE_MODE, 4};
    m_vecScratch[9] = KeyVal{KEY_SATURATION, 45};

    std::string out = captureStdout([&] { EXPECT_FALSE(c.resetToLastParameters()); });
    EXPECT_EQ((SentList{{0x22, 71}, {0x931, 72}}), sent());
    std::vector<KeyVal> expect = scheme1();
    setValueIn(expect, KEY_BRIGHTNESS, 71);
    setValueIn(expect, KEY_CONTRAST, 72);
    EXPECT_EQ(expect, row(1));
    EXPECT_EQ(1, failedChecks(out, "nSize == sizeof(KeyVal)*p_nKeyValNum"));
}

TEST_F(RestoreTest, UnreadableFileSendsNothingStale) {
    // The scheme file exists and has a length, but nothing can be read
    // from it: a folder in its place.
    writeFile(schemeFile(1) + "/" + std::string(100, 'n'), "x");  // a length on every file system
    // Stale entries of an earlier user of the scratch table.
    m_vecScratch[1] = KeyVal{KEY_SCHEME_START_HOUR, 23};
    m_vecScratch[5] = KeyVal{KEY_BRIGHTNESS, 99};

    std::string out = captureStdout([&] { EXPECT_FALSE(c.resetToLastParameters()); });
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(scheme1(), row(1));
    EXPECT_EQ(1, failedChecks(out, "nSize == sizeof(KeyVal)*p_nKeyValNum"));
    EXPECT_EQ(0u, A::flags(c) & reset_last_flag);
}

TEST_F(RestoreTest, RefusedStoredValueStopsTheRest) {
    std::vector<KeyVal> stored = scheme1();
    setValueIn(stored, KEY_BRIGHTNESS, 71);
    setValueIn(stored, KEY_CONTRAST, 72);
    writeFile(schemeFile(1), tableBytes(stored));
    iasim::failCommand(0x22, IA_CMD_OPT_SET, -2);
    EXPECT_FALSE(c.resetToLastParameters());
    EXPECT_EQ((SentList{{0x22, 71}}), sent());
    EXPECT_EQ(scheme1(), row(1));
    EXPECT_EQ(0u, A::flags(c) & reset_last_flag);
}

// ---- before the tables exist ----------------------------------------------

class RestoreWithoutTablesTest : public ControllerFixture {};

TEST_F(RestoreWithoutTablesTest, HostCallsRefuseWithoutCrash) {
    g_stSysConf.nSchemeSum = kSchemes;
    std::string out = captureStdout([&] {
        EXPECT_EQ(-1, c.restore(KEY_BRIGHTNESS));
        EXPECT_FALSE(c.restoreAeMode());
        EXPECT_TRUE(c.resetToLastParameters());  // no scheme yet: nothing to reload
    });
    EXPECT_EQ(2, failedChecks(out, "isRowValid(static_cast<u32>(nCurScheme))"));
    EXPECT_TRUE(iasim::journal().empty());
}

}  // namespace
