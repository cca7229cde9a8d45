// Commands whose data is a record are never sent with a 32-bit value: not
// for a key missing from the map, not for a read of a key missing from the
// active table, whichever host call brings the key.
#include <algorithm>

#include "ControllerFixture.h"
#include "SensorTable.h"

namespace {

const u32 kSchemes = 4;
const char kSetRefused[] = "0 == ia_record_size(stKeyCmdTmp.ia_cmd)";
const char kMapMiss[] = "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)";
const char kGetRefused[] = "0 == ia_record_size(static_cast<u32>(p_nKey))";

std::vector<KeyVal> factoryTable() { return schemeTable({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 40}}); }

std::vector<u32> recordCmds() {
    std::vector<u32> cmds;
    for (const ia_record_cmd_st& r : ia_record_cmds) cmds.push_back(r.cmd);
    return cmds;
}

// The record commands that have no key of their own in the map.
const u32 kUnmapped[] = {IA_CMD_SENSOR_CHECK, IA_CMD_VERSION_INFO, IA_CMD_DYNAMIC_PARAMS_CMDS_GET};

class RecordCmdTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        setUpTables(kSchemes, factoryTable());
        A::setCurScheme(c, 1);
        iasim::clearJournal();
    }

    // The refusal names the key; before it only a key missing from the map
    // may be reported.
    static void expectRefused(const std::string& out, const char* condition, u32 key) {
        std::vector<PrintedCheck> checks = printedChecks(out);
        ASSERT_FALSE(checks.empty()) << out;
        ASSERT_LE(checks.size(), 2u) << out;
        if (checks.size() == 2) {
            EXPECT_EQ(kMapMiss, checks[0].condition);
        }
        EXPECT_EQ(condition, checks.back().condition);
        EXPECT_NE(std::string::npos, checks.back().detail.find("key(" + std::to_string(key) + ")"))
            << checks.back().detail;
    }
};

TEST_F(RecordCmdTest, SizesOfTheRecords) {
    const std::pair<u32, u32> expected[] = {{0x91, 8},  {0x92, 8},   {0x95, 16},  {0x96, 16},  {0x97, 16},
                                            {0x98, 16}, {0xb00, 16}, {0x9c0, 50}, {0x1010, 68}};
    for (const auto& e : expected) EXPECT_EQ(e.second, ia_record_size(e.first)) << std::hex << e.first;
    EXPECT_EQ(sizeof(expected) / sizeof(expected[0]), recordCmds().size());
    for (u32 cmd : {0x22u, 0x90u, 0x93u, 0x99u, 0x9a0u, 0x1234u, 0u}) EXPECT_EQ(0u, ia_record_size(cmd)) << cmd;
}

TEST_F(RecordCmdTest, UnmappedRecordKeyIsNotSet) {
    for (u32 key : kUnmapped) {
        SCOPED_TRACE(key);
        iasim::clearJournal();
        int nRet = 0;
        std::string text = "(34,61)(" + std::to_string(key) + ",1)(2337,41)";
        std::string out = captureStdout([&] { nRet = c.setParameters(text, true); });
        EXPECT_EQ(-static_cast<int>(key), nRet);
        // The pair before it was applied; the record command and what
        // follows it never reached the library.
        EXPECT_EQ((SentList{{0x22, 61}}), sent());
        EXPECT_TRUE(iasim::callsFor(key).empty());
        expectRefused(out, kSetRefused, key);
        EXPECT_EQ(40, value(1, KEY_SATURATION));
        setValue(1, KEY_BRIGHTNESS, 50);

        out = captureStdout([&] { nRet = c.setParameter(static_cast<int>(key), 7, false); });
        EXPECT_EQ(-static_cast<int>(key), nRet);
        expectRefused(out, kSetRefused, key);
        EXPECT_TRUE(iasim::callsFor(key).empty());
    }
}

// The last entry of a full scratch table: the record would run past its end.
TEST_F(RecordCmdTest, RecordKeyAtTheEndOfAFullScratchTable) {
    std::string text;
    for (u32 i = 1; i < A::keyValSum(c); ++i) text += "(34," + std::to_string(i) + ")";
    text += "(2816,1)";
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = c.setParameters(text, false); });
    EXPECT_EQ(-2816, nRet);
    EXPECT_EQ(A::keyValSum(c) - 1, sent().size());
    EXPECT_TRUE(iasim::callsFor(0xb00).empty());
    expectRefused(out, kSetRefused, 2816);
}

TEST_F(RecordCmdTest, RecordKeyMissingFromTheTableIsNotRead) {
    for (u32 key : recordCmds()) {
        SCOPED_TRACE(key);
        iasim::clearJournal();
        std::string ids = "(34," + std::to_string(key) + ",2337)";
        std::string got = "old";
        std::string out = captureStdout([&] { EXPECT_TRUE(c.getParameters(ids, got)); });
        EXPECT_EQ("(34,50)(2337,40)", got);
        EXPECT_TRUE(iasim::journal().empty());
        expectRefused(out, kGetRefused, key);

        int nVal = 12345;
        out = captureStdout([&] { EXPECT_FALSE(c.getParameter(static_cast<int>(key), nVal)); });
        EXPECT_EQ(12345, nVal);
        expectRefused(out, kGetRefused, key);
        EXPECT_TRUE(iasim::journal().empty());
    }
}

// Inside the table, the day/night keys keep their cached value and their
// handlers, which send the whole record.
TEST_F(RecordCmdTest, RecordKeysOfTheTableKeepTheirHandlers) {
    setUpTables(kSchemes, schemeTable({{KEY_DTN_THR, 20}, {KEY_NTD_THR, 60}, {KEY_DTN_H, 18}}));
    A::setCurScheme(c, 1);
    iasim::clearJournal();
    std::string got;
    std::string out = captureStdout([&] {
        EXPECT_TRUE(c.getParameters("(145,146,149)", got));
        EXPECT_EQ(0, c.setParameter(KEY_NTD_THR, 65, true));
        EXPECT_EQ(0, c.setParameter(KEY_NTD_M, 30, false));
    });
    EXPECT_EQ("(145,20)(146,60)(149,18)", got);
    EXPECT_EQ((std::vector<int32_t>{20, 65}), iasim::record(KEY_NTD_THR));
    EXPECT_EQ((std::vector<int32_t>{18, 0, 0, 30}), iasim::record(KEY_NTD_M));
    EXPECT_EQ(0, anyFailedChecks(out));
}

TEST_F(RecordCmdTest, RestoreOfARecordKeyIsRefused) {
    std::vector<KeyVal> t = factoryTable();
    t.push_back({0x1010, 3});
    setUpTables(kSchemes, t);
    A::setCurScheme(c, 1);
    iasim::clearJournal();
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = c.restore(0x1010); });
    EXPECT_EQ(-0x1010, nRet);
    EXPECT_TRUE(iasim::journal().empty());
    expectRefused(out, kSetRefused, 0x1010);
}

// A damaged scheme file names a record command: the reload stops there.
TEST_F(RecordCmdTest, ReloadOfAFileWithARecordKeyIsRefused) {
    std::vector<KeyVal> stored = factoryTable();
    setValueIn(stored, KEY_BRIGHTNESS, 70);
    stored[POS_WINDOW_SIZE + 1].key = 0x9c0;  // in place of the saturation
    writeFile(schemeFile(1), tableBytes(stored));
    bool bOk = true;
    std::string out = captureStdout([&] { bOk = c.resetToLastParameters(); });
    EXPECT_FALSE(bOk);
    EXPECT_EQ((SentList{{0x22, 70}}), sent());
    EXPECT_TRUE(iasim::callsFor(0x9c0).empty());
    expectRefused(out, kSetRefused, 0x9c0);
    EXPECT_EQ(0u, A::flags(c) & reset_last_flag);
}

}  // namespace
