// Tables as pair text, id lists, and the correction of dynamic parameters.
#include "ControllerFixture.h"
#include "SensorKeyVal.h"

namespace {

// Runs the pair-text helpers, the id list parser and keyval_correct against the simulated library.
// The simulator's journal records the calls made, so a test can check both the table left behind
// and the requests that led to it.
class KeyValTest : public DeviceRootTest {};

// ---- keyval_st2str -------------------------------------------------------

struct St2StrCase {
    const char* name;
    // Text already in the output string before the call. The helper appends, so this must come
    // back as a prefix of the result.
    std::string before;
    std::vector<KeyVal> table;
    std::string expect;
};

TEST_F(KeyValTest, TableToPairText) {
    const St2StrCase cases[] = {
        {"two entries", "", {{34, 50}, {8000, 1}}, "(34,50)(8000,1)"},
        {"negative value keeps its sign", "", {{34, -3}}, "(34,-3)"},
        {"appends to what is there", "x:", {{34, 50}}, "x:(34,50)"},
        {"empty table adds nothing", "keep", {}, "keep"},
    };
    for (const St2StrCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::string out = tc.before;
        std::vector<KeyVal> table = tc.table;
        keyval_st2str(out, table.data(), static_cast<u32>(table.size()));
        EXPECT_EQ(tc.expect, out);
    }
}

// ---- keyval_str2st -------------------------------------------------------

struct Str2StCase {
    const char* name;
    std::string text;
    // Room passed to the call. The test allocates one entry more than this for the guard.
    u32 max;
    std::vector<KeyVal> expect;
    int cutReports;  // failed checks for groups beyond max
};

// No case that uses this holds more than three groups, so none of them can run out of room by
// accident.
const u32 kRoom = 8;

TEST_F(KeyValTest, PairTextToTable) {
    // A group counts only if it is exactly two numbers; otherwise it is dropped and reading goes
    // on with the next one. Blanks may precede a number or the closing parenthesis, but not the
    // comma. A new opening parenthesis abandons an unclosed group, so "(1,2(3,4)" gives only
    // {3,4}. Keys are unsigned, which is why -2147483648 is expected as 0x80000000.
    const Str2StCase cases[] = {
        {"two groups", "(34,50)(2337,60)", kRoom, {{34, 50}, {2337, 60}}, 0},
        {"text around and between groups", "ab (34,50) , x (2337,60) yz", kRoom, {{34, 50}, {2337, 60}}, 0},
        {"ends in an opening parenthesis", "(34,50)(", kRoom, {{34, 50}}, 0},
        {"last group not closed", "(34,50)(2337,60", kRoom, {{34, 50}}, 0},
        {"empty text", "", kRoom, {}, 0},
        {"negative value", "(34,-3)", kRoom, {{34, -3}}, 0},
        {"blanks inside a group", "( 7, 8)", kRoom, {{7, 8}}, 0},
        {"blank before the comma is skipped", "(7 ,8)", kRoom, {}, 0},
        {"blank after the value", "(7,8 )", kRoom, {{7, 8}}, 0},
        {"group that is not two numbers is skipped", "(1,2)(x,y)(3,4)", kRoom, {{1, 2}, {3, 4}}, 0},
        {"first group not numbers: no key 0", "(x,y)(3,4)", kRoom, {{3, 4}}, 0},
        {"single number is skipped", "(1)(4,5)", kRoom, {{4, 5}}, 0},
        {"three numbers are skipped", "(1,2,3)(4,5)", kRoom, {{4, 5}}, 0},
        {"trailing text in a group is skipped", "(1,2x)(4,5)", kRoom, {{4, 5}}, 0},
        {"number beyond 32 bits is skipped", "(99999999999,1)(4,5)", kRoom, {{4, 5}}, 0},
        {"stray closing parenthesis", "(1,2))(3,4)", kRoom, {{1, 2}, {3, 4}}, 0},
        {"unclosed group before another", "(1,2(3,4)", kRoom, {{3, 4}}, 0},
        {"extremes of 32 bits", "(-2147483648,2147483647)", kRoom, {{0x80000000u, 2147483647}}, 0},
        {"exactly as many groups as room", "(1,2)(3,4)", 2, {{1, 2}, {3, 4}}, 0},
        {"groups beyond the room are cut", "(1,2)(3,4)(5,6)(7,8)", 2, {{1, 2}, {3, 4}}, 1},
        {"no room at all", "(1,2)", 0, {}, 1},
        {"skipped groups take no room", "(1,2)(a,b)(3,4)", 2, {{1, 2}, {3, 4}}, 0},
    };
    for (const Str2StCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A guard entry after the room shows any write past it.
        std::vector<KeyVal> table(tc.max + 1, KeyVal{0xdead, -1});
        // A junk start value shows that the call sets the count itself, even for empty text,
        // rather than adding to what the caller had.
        u32 n = 12345;
        std::string out = captureStdout([&] { keyval_str2st(tc.text, table.data(), &n, tc.max); });
        // Must stop the test on a mismatch: the next line builds a range from n, and a count
        // larger than the table would run past its end.
        ASSERT_EQ(tc.expect.size(), n);
        EXPECT_EQ(tc.expect, std::vector<KeyVal>(table.begin(), table.begin() + n));
        // Entries from n up must still hold the fill value, so dropped groups may not leave
        // half-written entries either. With room 2 and two groups read, this checks just the guard
        // at index 2.
        for (size_t i = n; i < table.size(); ++i) EXPECT_EQ((KeyVal{0xdead, -1}), table[i]) << "entry " << i;
        // Running out of room is reported once per call, not once per group: four groups with room
        // for 2 leave two over, yet one report is expected.
        EXPECT_EQ(tc.cutReports, failedChecks(out, "*p_pnNum < p_nMaxNum"));
        if (tc.cutReports > 0) {
            EXPECT_NE(std::string::npos, out.find("p_nMaxNum(" + std::to_string(tc.max) + ")\n"));
        }
    }
}

// Printing and reading must be inverses, including for negative values, zero and the largest
// 32-bit value. Keys are printed in decimal, so 0x9c1 travels as 2497.
TEST_F(KeyValTest, PrintedTableReadsBack) {
    std::vector<KeyVal> table = {{8000, 1}, {8001, 23}, {34, -7}, {2337, 0}, {0x9c1, 2147483647}};
    std::string text;
    keyval_st2str(text, table.data(), static_cast<u32>(table.size()));
    // The reading call below is given no size for this buffer, so it has to be as large as the
    // number of groups printed, here five.
    std::vector<KeyVal> back(table.size());
    u32 n = 0;
    keyval_str2st(text, back.data(), &n);  // the form hosts bind to
    EXPECT_EQ(table.size(), n);
    EXPECT_EQ(table, back);
}

// ---- parseSensorParameter ------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    // True only when the whole text is one non-empty parenthesised list; a single blank outside
    // the parentheses is enough to refuse it.
    bool ok;
    std::vector<std::string> pieces;
};

TEST_F(KeyValTest, IdListParse) {
    const ParseCase cases[] = {
        {"one id", "(34)", true, {"34"}},
        {"two ids", "(34,2337)", true, {"34", "2337"}},
        {"empty piece kept", "(34,,5)", true, {"34", "", "5"}},
        {"empty text", "", false, {}},
        {"nothing inside", "()", false, {}},
        {"no parentheses", "34,2337", false, {}},
        {"blank before the list", " (34)", false, {}},
        {"character after the list", "(34) ", false, {}},
        {"two lists", "(34)(35)", false, {}},
        {"not closed", "(34", false, {}},
        {"only a closing parenthesis", ")", false, {}},
    };
    ISensorController c;
    for (const ParseCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A stale entry shows that a successful parse replaces the old contents instead of
        // appending. After a refused text the contents are not checked, so callers should not rely
        // on them.
        std::vector<std::string> pieces = {"left over"};
        EXPECT_EQ(tc.ok, c.parseSensorParameter(tc.text, pieces));
        if (tc.ok) {
            EXPECT_EQ(tc.pieces, pieces);
        }
    }
}

// ---- keyval_correct ------------------------------------------------------

// The simulator's dynamic commands by default: 0x10 (0..4), 0x31 and 0x32
// (1..18), 0x300 (0..3), 0x940 (0..1).
std::vector<KeyVal> dynamicTable() {
    // Brightness is not among the dynamic commands, so its 999 has to survive. The other entries
    // mix values above their range, such as 20 for a top of 18, with values already inside it.
    return {{KEY_BRIGHTNESS, 999}, {KEY_EXPOSE_MODE, 7},  {KEY_MAX_SHUTTER, 20},
            {KEY_FIX_SHUTTER, 6},  {KEY_WB_MODE, 2},     {KEY_WDR_MODE, 5}};
}

// The correction calls made, as (command, value passed in, value after).
struct Correction {
    uint32_t cmd;
    int32_t in;
    int32_t out;
    // Lets the expected and recorded call lists be compared whole, which also fixes their order
    // and number.
    bool operator==(const Correction& o) const { return cmd == o.cmd && in == o.in && out == o.out; }
};
// GoogleTest uses this to print mismatches, and finds it because it shares the namespace of
// Correction. The stream is put back to decimal after the command, so a call reads {0x31 20->18}.
std::ostream& operator<<(std::ostream& os, const Correction& c) {
    return os << "{0x" << std::hex << c.cmd << std::dec << " " << c.in << "->" << c.out << "}";
}
// Filters the journal by option and keeps its order. It reads the whole journal, so calls left
// from an earlier case would show up here too.
std::vector<Correction> corrections() {
    std::vector<Correction> out;
    for (const iasim::Call& call : iasim::journal()) {
        if (call.opt == IA_CMD_OPT_CORRECT_PARAM) out.push_back({call.cmd, call.in.at(0), call.out.at(0)});
    }
    return out;
}

TEST_F(KeyValTest, CorrectsDynamicParametersInPlace) {
    std::vector<KeyVal> table = dynamicTable();
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyval_correct(table.data(), 6)); });
    // Only three entries change, each to the top of its range: 7 becomes 4, 20 becomes 18 and 5
    // becomes 1.
    std::vector<KeyVal> expect = {{KEY_BRIGHTNESS, 999}, {KEY_EXPOSE_MODE, 4}, {KEY_MAX_SHUTTER, 18},
                                  {KEY_FIX_SHUTTER, 6},  {KEY_WB_MODE, 2},     {KEY_WDR_MODE, 1}};
    EXPECT_EQ(expect, table);
    std::vector<iasim::Call> calls = iasim::journal();
    // Guards the access to the first call below, which would be undefined on an empty journal.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, calls[0].cmd);
    EXPECT_EQ(static_cast<uint32_t>(IA_CMD_OPT_GET), calls[0].opt);
    // Values already in range are sent as well, as 6->6 and 2->2 show: the library decides what is
    // valid, not the caller.
    std::vector<Correction> expectCalls = {{0x10, 7, 4}, {0x31, 20, 18}, {0x32, 6, 6}, {0x300, 2, 2}, {0x940, 5, 1}};
    EXPECT_EQ(expectCalls, corrections());
    // One list request plus five corrections makes six calls, so nothing was sent for brightness.
    EXPECT_EQ(1u + expectCalls.size(), calls.size());
    // Corrected values are not applied as settings.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(0, anyFailedChecks(out));
}

TEST_F(KeyValTest, CorrectionTracesShowBeforeAndAfter) {
    setDebugSign("6\n");
    std::vector<KeyVal> table = {{KEY_MAX_SHUTTER, 20}, {KEY_FIX_SHUTTER, 6}};
    // The list is narrowed to the two keys in the table. A listed key without a table entry would
    // add a failed check to the output.
    iasim::setDynamicList({0x31, 0x32});
    std::string out = captureStdout([&] { keyval_correct(table.data(), 2); });
    // Traces print keys in decimal: 0x31 appears as 49 and 0x32 as 50. An entry whose value does
    // not change is still traced twice.
    EXPECT_NE(std::string::npos, out.find("before correct: (49,20)\n"));
    EXPECT_NE(std::string::npos, out.find("after correct: (49,18)\n"));
    EXPECT_NE(std::string::npos, out.find("before correct: (50,6)\n"));
    EXPECT_NE(std::string::npos, out.find("after correct: (50,6)\n"));
}

struct CorrectCase {
    const char* name;
    std::vector<int32_t> list;
    // 0 is a meaningful count here, so -1 has to serve as the marker for leaving the count alone.
    int32_t forcedCount;  // -1: the list's size
    std::vector<std::pair<uint32_t, int>> failures;  // command, option
    std::vector<KeyVal> table;
    std::vector<KeyVal> expect;
    // Expected correction calls in the order of the command list, which need not be the order of
    // the table.
    std::vector<Correction> calls;
    CheckCounts reports;
};

TEST_F(KeyValTest, CorrectionCases) {
    // These strings are matched against the condition text that a failed check prints, so
    // rewording a condition there needs the same change here.
    const std::string kListCheck =
        "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))";
    const std::string kCorrectCheck = "SNS_SUCCESS == ia_ioctrl((ia_cmd_e)p_pKeyval[index].key, "
                                      "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)";
    // The list drives the work, and each key is looked up in the table. A duplicate key finds the
    // first entry both times: 20 becomes 18, then 18 stays, while the second entry keeps 30.
    // Values below the range are raised, so 0 for 0x31 becomes 1. A refused correction leaves its
    // value at 20 and does not stop the next one.
    const CorrectCase cases[] = {
        {"empty list: only the list request", {}, -1, {}, {{0x31, 20}}, {{0x31, 20}}, {}, {}},
        {"listed key absent from the table",
         {0x10, 0x55, 0x31},
         -1,
         {},
         {{0x10, 9}, {0x31, 0}},
         {{0x10, 4}, {0x31, 1}},
         {{0x10, 9, 4}, {0x31, 0, 1}},
         {{"-1 != index", 1}}},
        {"key listed twice: first entry corrected twice",
         {0x31, 0x31},
         -1,
         {},
         {{0x31, 20}, {0x31, 30}},
         {{0x31, 18}, {0x31, 30}},
         {{0x31, 20, 18}, {0x31, 18, 18}},
         {}},
        {"list request fails",
         {0x31},
         -1,
         {{IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET}},
         {{0x31, 20}},
         {{0x31, 20}},
         {},
         {{kListCheck, 1}}},
        {"refused correction, the next is still made",
         {0x31, 0x10},
         -1,
         {{0x31, IA_CMD_OPT_CORRECT_PARAM}},
         {{0x31, 20}, {0x10, 9}},
         {{0x31, 20}, {0x10, 4}},
         {{0x31, 20, 20}, {0x10, 9, 4}},
         {{kCorrectCheck, 1}}},
        {"count of 0 does nothing", {0x31}, 0, {}, {{0x31, 20}}, {{0x31, 20}}, {}, {}},
    };
    for (const CorrectCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each case needs a clean simulator: failures set by one case would break the next, and
        // corrections() would still see the old calls.
        iasim::reset();
        iasim::setDynamicList(tc.list);
        // Set after the list, so that the forced count is the one in effect.
        if (tc.forcedCount != -1) iasim::setDynamicListCount(tc.forcedCount);
        for (const auto& f : tc.failures) iasim::failCommand(f.first, f.second);
        std::vector<KeyVal> table = tc.table;
        // Success is returned in all these cases, even when the list request fails or a correction
        // is refused. The return value therefore does not tell a caller that the table was
        // corrected.
        std::string out = captureStdout(
            [&] { EXPECT_EQ(SNS_SUCCESS, keyval_correct(table.data(), static_cast<u32>(table.size()))); });
        EXPECT_EQ(tc.expect, table);
        EXPECT_EQ(tc.calls, corrections());
        EXPECT_TRUE(failedChecksAre(out, tc.reports));
    }
}

// Fills the list to its capacity with distinct keys, then claims a larger count. Each key has a
// table entry, so no lookup of a real key can fail and blur the result.
TEST_F(KeyValTest, CountAboveTheListIsReadUpToItsRoom) {
    std::vector<int32_t> list;
    std::vector<KeyVal> table;
    for (int i = 0; i < IA_DYNAMIC_CMDS_MAX; ++i) {
        list.push_back(0x2000 + i);
        table.push_back(KeyVal{static_cast<u32>(0x2000 + i), i});
    }
    iasim::setDynamicList(list);
    // Must stay above IA_DYNAMIC_CMDS_MAX; otherwise the count check would pass and the test would
    // lose its point.
    iasim::setDynamicListCount(40);
    std::string out = captureStdout([&] { keyval_correct(table.data(), static_cast<u32>(table.size())); });
    std::vector<Correction> calls = corrections();
    // Exactly one correction per list slot shows that reading stopped at the capacity and not at
    // the claimed 40.
    ASSERT_EQ(static_cast<size_t>(IA_DYNAMIC_CMDS_MAX), calls.size());
    for (int i = 0; i < IA_DYNAMIC_CMDS_MAX; ++i) EXPECT_EQ(static_cast<uint32_t>(0x2000 + i), calls[i].cmd);
    EXPECT_EQ(1, failedChecks(out, "dnaCmdList.cmd_cnt <= IA_DYNAMIC_CMDS_MAX"));
    EXPECT_NE(std::string::npos, out.find("dnaCmdList.cmd_cnt(40)\n"));
    // The count check is the only one to fail. Keys read from past the list would probably be
    // absent from the table and raise further reports.
    EXPECT_EQ(1, anyFailedChecks(out));
}

// The count of 5 must not matter when the table is null. The check comes before the list request,
// so the library is not called at all, and the result is still success.
TEST_F(KeyValTest, NullTableIsReportedAndLeftAlone) {
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyval_correct(nullptr, 5)); });
    EXPECT_EQ(1, failedChecks(out, "NULL != p_pKeyval"));
    EXPECT_TRUE(iasim::journal().empty());
}

}  // namespace
