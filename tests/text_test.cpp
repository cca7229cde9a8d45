// The text interface: pair text applied, id lists read, the whole active
// scheme as text, and the check request.
#include "ControllerFixture.h"
#include "SensorReport.h"

namespace {

// User schemes occupy rows 0 to 3, and row 4 is the factory row.
const u32 kSchemes = 4;

// Five scheme keys and three parameters: a scratch table of 8 entries.
std::vector<KeyVal> factoryTable() {
    // Behind the five scheme keys, brightness is at index 5, saturation at 6 and max shutter at 7;
    // tests below write to those indexes. Their keys are 34 (0x22), 2337 (0x921) and 49 in the
    // texts.
    return schemeTable({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 40}, {KEY_MAX_SHUTTER, 6}});
}

class TextTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        setUpTables(kSchemes, factoryTable());
        // Row 1 rather than 0 is active, so a change that lands in the wrong row can be noticed.
        A::setCurScheme(c, 1);
        iasim::setDynamicList({KEY_MAX_SHUTTER});
    }
};

struct ApplyCase {
    const char* name;
    std::string text;
    bool cache;
    int expectResult;
    SentList expectSent;
    std::vector<std::pair<u32, int32_t>> recorded;  // key, value in row 1 afterwards
    CheckCounts reports;
};

// With the cache on, a pair equal to the table is skipped: (34,50) matches the factory brightness
// and sends nothing. With it off, the same pair is sent and the table stays as it was. Scheme keys
// such as 8002 are recorded but never sent. Ten pairs overflow the scratch table of 8, so the
// first eight are sent and one check is reported.
TEST_F(TextTest, PairTextIsApplied) {
    const ApplyCase cases[] = {
        {"two pairs, cached", "(34,60)(2337,70)", true, 0, {{0x22, 60}, {0x921, 70}}, {{34, 60}, {2337, 70}}, {}},
        {"value already applied is skipped", "(34,50)(2337,70)", true, 0, {{0x921, 70}}, {{2337, 70}}, {}},
        {"without cache: sent, not recorded", "(34,50)(2337,70)", false, 0, {{0x22, 50}, {0x921, 70}}, {}, {}},
        {"scheme key only recorded", "(8002,30)", true, 0, {}, {{8002, 30}}, {}},
        {"no group: nothing", "brightness=60", true, 0, {}, {}, {}},
        {"group that is not two numbers sends nothing", "(34,6O)(x,1)", true, 0, {}, {}, {}},
        {"pairs beyond the scratch table are cut",
         "(34,1)(34,2)(34,3)(34,4)(34,5)(34,6)(34,7)(34,8)(2337,9)(2337,10)",
         false,
         0,
         {{0x22, 1}, {0x22, 2}, {0x22, 3}, {0x22, 4}, {0x22, 5}, {0x22, 6}, {0x22, 7}, {0x22, 8}},
         {},
         {{"*p_pnNum < p_nMaxNum", 1}}},
    };
    for (const ApplyCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Earlier cases change row 1, so it is restored before the expected row is built from the
        // same factory values.
        setRow(1, factoryTable());
        std::vector<KeyVal> expectRow = factoryTable();
        for (const auto& r : tc.recorded) setValueIn(expectRow, r.first, r.second);
        // Keeps calls from setup and from the previous case out of sent().
        iasim::clearJournal();
        int nRet = 0;
        std::string out = captureStdout([&] { nRet = c.setParameters(tc.text, tc.cache); });
        EXPECT_EQ(tc.expectResult, nRet);
        EXPECT_EQ(tc.expectSent, sent());
        EXPECT_EQ(expectRow, row(1));
        EXPECT_EQ(factoryTable(), row(0));
        EXPECT_TRUE(failedChecksAre(out, tc.reports));
    }
}

TEST_F(TextTest, FailingPairStopsTheRest) {
    iasim::failCommand(0x921, IA_CMD_OPT_SET, -2);
    // The result is the negated key of the refused pair, -2337, not the library's -2.
    EXPECT_EQ(-2337, c.setParameters("(34,61)(2337,70)(49,8)", true));
    // The refused pair was tried; the one after it never was.
    EXPECT_EQ((SentList{{0x22, 61}, {0x921, 70}}), sent());
    // There is no rollback: the pair accepted before the failure stays recorded, while the refused
    // value is not.
    EXPECT_EQ(61, valueOf(row(1), KEY_BRIGHTNESS));
    EXPECT_EQ(40, valueOf(row(1), KEY_SATURATION));
    EXPECT_EQ(6, valueOf(row(1), KEY_MAX_SHUTTER));
}

TEST_F(TextTest, GetParametersFromTableAndLibrary) {
    setDebugSign("1\n");
    KeyVal* pRow = A::row(c, 1);
    // 64 differs from the factory's 50, so the result shows that the active row was read.
    pRow[5].value = 64;  // brightness of the active scheme
    iasim::setValue(KEY_MAX_GAIN, 33);
    // 0x1234 is the key 4660 used in the lists below.
    iasim::failCommand(0x1234, IA_CMD_OPT_GET);

    std::string out = "old";
    std::string text;
    EXPECT_TRUE(c.getParameters("(34,65,2337)", out));
    EXPECT_EQ("(34,64)(65,33)(2337,40)", out);
    // Only the key missing from the table is read from the library.
    std::vector<iasim::Call> reads = iasim::callsFor(KEY_MAX_GAIN, IA_CMD_OPT_GET);
    EXPECT_EQ(1u, reads.size());
    EXPECT_EQ(1u, iasim::journal().size());

    out = "old";
    // A key the library refuses is left out of the text, and the call still succeeds with the
    // others.
    text = captureStdout([&] { EXPECT_TRUE(c.getParameters("(34,4660,2337)", out)); });
    EXPECT_EQ("(34,64)(2337,40)", out);
    EXPECT_EQ(1, failedChecks(text, "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)"));

    // Unlike getAllParameters, which appends, this call replaces the text, even when no key could
    // be read.
    out = "old";
    EXPECT_TRUE(c.getParameters("(4660)", out));
    EXPECT_EQ("", out);
}

// The list has to be a single group in parentheses. Otherwise the output text is left alone and
// the library is not asked.
TEST_F(TextTest, IdListThatDoesNotParse) {
    for (const std::string& ids : {std::string("34,2337"), std::string("(34)(35)"), std::string("")}) {
        SCOPED_TRACE(ids);
        std::string out = "unchanged";
        std::string text = captureStdout([&] { EXPECT_FALSE(c.getParameters(ids, out)); });
        EXPECT_EQ("unchanged", out);
        EXPECT_EQ(0u, text.find("ISensorController.cpp"));
        EXPECT_NE(std::string::npos, text.find(" getParameters fail p_strIds = " + ids + " \n"));
        EXPECT_TRUE(iasim::journal().empty());
    }
}

TEST_F(TextTest, AllParametersCorrectedAndAppended) {
    KeyVal* pRow = A::row(c, 1);
    // The value above the range is brought to its upper end, so 20 comes back as 18.
    pRow[7].value = 20;  // max shutter outside the library's range 1..18
    std::string out = "head:";
    EXPECT_TRUE(c.getAllParameters(out));
    EXPECT_EQ("head:(8000,0)(8001,0)(8002,0)(8003,0)(8004,0)(34,50)(2337,40)(49,18)", out);
    // Corrected in the active table, in memory only, and not applied.
    EXPECT_EQ(18, valueOf(row(1), KEY_MAX_SHUTTER));
    EXPECT_EQ(6, valueOf(row(0), KEY_MAX_SHUTTER));
    EXPECT_TRUE(sent().empty());
    // No scheme file appears, which shows that the correction was not saved.
    EXPECT_FALSE(fileExists(schemeFile(1)));
}

TEST_F(TextTest, AllParametersOfTheFactoryRow) {
    // An index equal to the scheme count selects the factory row.
    A::setCurScheme(c, static_cast<int>(kSchemes));
    std::string out;
    EXPECT_TRUE(c.getAllParameters(out));
    EXPECT_EQ("(8000,0)(8001,0)(8002,0)(8003,0)(8004,0)(34,50)(2337,40)(49,6)", out);
}

TEST_F(TextTest, AllParametersTraceAtDebugLevel6) {
    setDebugSign("6\n");
    A::setCurScheme(c, 2);
    std::string out;
    std::string text = captureStdout([&] { c.getAllParameters(out); });
    EXPECT_NE(std::string::npos, text.find("current scheme: 2\n" + out + "\n"));
}

// ---- before the tables exist ----------------------------------------------

class TextWithoutTablesTest : public ControllerFixture {};

// setUpTables has not run, so there is neither a scratch table nor a valid row. Either call must
// stop at its own check, leaving the output text and the library untouched.
TEST_F(TextWithoutTablesTest, HostCallsRefuseWithoutCrash) {
    std::string out = "unchanged";
    std::string text = captureStdout([&] {
        EXPECT_EQ(-1, c.setParameters("(34,60)", true));
        EXPECT_FALSE(c.getAllParameters(out));
    });
    EXPECT_EQ("unchanged", out);
    EXPECT_EQ(1, failedChecks(text, "NULL != m_pstKeyValTmp"));
    EXPECT_EQ(1, failedChecks(text, "isRowValid(static_cast<u32>(m_nCurScheme.load()))"));
    EXPECT_TRUE(sent().empty());
}

// ---- check request ----------------------------------------------------------

struct CheckCase {
    const char* name;
    std::string request;
    int failure;  // injected result of 0xb00, 0: none
    int expectResult;
    // The request is also the output: a read replaces it with the result word, while a set or an
    // unreadable request leaves it as given.
    std::string expectText;
    int expectOpt;  // -1: no call
    std::vector<int32_t> expectIn;
};

// The second number picks the direction: 2 reads, while the 0 and 1 used here both go out as a
// set. The first three numbers are passed on, followed by a zero word. A refused read returns -3
// and writes "0" instead of the prepared 77. Text that does not give three numbers makes no call,
// yet returns 0.
TEST_F(TextWithoutTablesTest, SensorCheckRequests) {
    const CheckCase cases[] = {
        {"read request", "(5,2,0)", 0, 0, "77", IA_CMD_OPT_GET, {5, 2, 0, 0}},
        {"set request", "(5,1,7)", 0, 0, "(5,1,7)", IA_CMD_OPT_SET, {5, 1, 7, 0}},
        {"extra numbers are ignored", "(5,1,7,9)", 0, 0, "(5,1,7,9)", IA_CMD_OPT_SET, {5, 1, 7, 0}},
        {"refused read still gives the word", "(5,2,1)", -3, -3, "0", IA_CMD_OPT_GET, {5, 2, 1, 0}},
        {"refused set", "(6,0,1)", -3, -3, "(6,0,1)", IA_CMD_OPT_SET, {6, 0, 1, 0}},
        {"no parentheses", "5,2,0", 0, 0, "5,2,0", -1, {}},
        {"fewer than three numbers", "(5,2)", 0, 0, "(5,2)", -1, {}},
    };
    for (const CheckCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Has to come first: it removes the failure injected by the previous case and empties the
        // journal.
        iasim::reset();
        iasim::setCheckResult(77);
        if (tc.failure != 0) iasim::failCommand(IA_CMD_SENSOR_CHECK, iasim::ANY_OPTION, tc.failure);
        std::string request = tc.request;
        int nRet = 12345;
        std::string text = captureStdout([&] { nRet = c.SensorCheck(request); });
        EXPECT_EQ(tc.expectResult, nRet);
        EXPECT_EQ(tc.expectText, request);
        std::vector<iasim::Call> calls = iasim::journal();
        if (tc.expectOpt < 0) {
            EXPECT_TRUE(calls.empty());
            // The message quotes the text as it was passed in, and carries the getParameters
            // wording although SensorCheck was called.
            EXPECT_NE(std::string::npos, text.find(" getParameters fail p_strIds = " + tc.request + " \n"));
        } else {
            // Guards the calls[0] accesses below against an empty journal.
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(static_cast<uint32_t>(IA_CMD_SENSOR_CHECK), calls[0].cmd);
            EXPECT_EQ(static_cast<uint32_t>(tc.expectOpt), calls[0].opt);
            EXPECT_EQ(tc.expectIn, calls[0].in);
            EXPECT_EQ(std::string::npos, text.find("getParameters fail"));
        }
    }
}

}  // namespace
