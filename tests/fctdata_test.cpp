// Factory defaults: the parameters of the dynamic style, their order and
// count, the capacity of the table, and the sample styles.
#include <string.h>

#include <set>

#include "ControllerFixture.h"
#include "StyleTestUtil.h"

namespace {

// The text of the check that getFctData reports when the style does not parse; the case of the
// empty style compares it with the captured output.
const char kParseCheck[] = "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)";

class FctDataTest : public ControllerFixture {
protected:
    // The factory table of a style; the table has a guard area behind the
    // 100 entries that must stay untouched.
    std::vector<KeyVal> fct(const std::string& style) {
        // getFctData takes a writable, zero-terminated text. The iterators of the string leave its
        // terminator out, so it is added by hand.
        std::vector<char> text(style.begin(), style.end());
        text.push_back('\0');
        // Eight entries more than the limit, all filled with a marker: a write behind entry 99
        // changes one of them and shows up in the loop below.
        std::vector<KeyVal> table(SNS_MAX_KEYVAL_NUM + 8, KeyVal{0xdeadu, -7});
        // A junk count: getFctData has to set it from scratch. Were it left alone or added to, the
        // upper limit check below would fail.
        u32 n = 12345;
        // Each call overwrites m_strOut, so a case has to look at the output before it calls fct
        // again.
        m_strOut = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, getFctData(text.data(), table.data(), &n)); });
        for (size_t i = SNS_MAX_KEYVAL_NUM; i < table.size(); ++i) {
            EXPECT_EQ(0xdeadu, table[i].key) << i;
            EXPECT_EQ(-7, table[i].value) << i;
        }
        EXPECT_LE(n, static_cast<u32>(SNS_MAX_KEYVAL_NUM));
        // Cuts off the guard and the unused entries, so that the size of the result is the
        // reported count.
        table.resize(n);
        return table;
    }
    // One text for the whole table, so a single comparison covers order, count and values.
    static std::string describe(const std::vector<KeyVal>& t) {
        std::string s;
        for (const KeyVal& kv : t) s += "{" + std::to_string(kv.key) + "," + std::to_string(kv.value) + "}";
        return s;
    }
    std::string m_strOut;
};

TEST_F(FctDataTest, ParametersInDocumentOrder) {
    iasim::setDynamicList({});
    // An entry needs both id and value. In the second row id 1 has no value and the next p has no
    // id, so both are passed over, yet their children give {2,3} and {5,6}. As with atoi, leading
    // blanks are skipped and reading stops at the first other character: " 12abc" gives 12, "-3x"
    // gives -3, and an empty value gives 0.
    const struct {
        const char* what;
        const char* style;
        const char* table;
    } cases[] = {
        {"two parameters", "<s><t key=\"a\"><p id=\"34\" value=\"50\" /></t><t><p id=\"2337\" value=\"60\" /></t></s>",
         "{34,50}{2337,60}"},
        {"id without value: children still count",
         "<s><p id=\"1\"><p id=\"2\" value=\"3\" /></p><p value=\"4\"><p id=\"5\" value=\"6\" /></p></s>",
         "{2,3}{5,6}"},
        {"nested parameters: outer first", "<s><p id=\"7\" value=\"1\"><p id=\"8\" value=\"2\" /></p><p id=\"9\" value=\"3\" /></s>",
         "{7,1}{8,2}{9,3}"},
        {"tabs and items count with both attributes",
         "<s id=\"1\" value=\"2\"><t key=\"a\" id=\"3\" value=\"4\"><i index=\"0\" id=\"5\" value=\"6\" /></t></s>",
         "{1,2}{3,4}{5,6}"},
        {"values read like atoi", "<s><p id=\" 12abc\" value=\"-3x\" /><p id=\"13\" value=\"\" /></s>", "{12,-3}{13,0}"},
        {"text that is not a number is removed as id 0",
         "<s><t><p id=\"abc\" value=\"5\" /><p id=\"20\" value=\"1\" /></t></s>", "{20,1}"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(tc.table, describe(fct(tc.style))) << tc.what;
        EXPECT_EQ("", m_strOut) << tc.what;
    }
}

TEST_F(FctDataTest, NonNumericIdGivesKeyZeroWhileWdrIsNotOffered) {
    iasim::setDynamicList({});
    // The same style gives only {20,1} in the last row of the case above. With this flag off the
    // element with id "abc" stays, and its id reads as 0.
    g_bShowWDRFalg = false;
    EXPECT_EQ("{0,5}{20,1}", describe(fct("<s><t><p id=\"abc\" value=\"5\" /><p id=\"20\" value=\"1\" /></t></s>")));
}

TEST_F(FctDataTest, DynamicDefaultsWin) {
    // The default 2 reported with the range has to end up in the table for this key.
    iasim::setRange(KEY_WB_MODE, 2, {0, 1, 2, 3});
    std::vector<KeyVal> table = fct(sampleDeviceFile(kSampleStyle));
    // Looking up a missing key here yields 0. All values expected below are nonzero, so a
    // parameter that is absent fails too.
    std::map<u32, int32_t> byKey;
    for (const KeyVal& kv : table) byKey[kv.key] = kv.value;
    EXPECT_EQ(2, byKey[KEY_WB_MODE]);
    EXPECT_EQ(8, byKey[KEY_MAX_SHUTTER]);  // the style's own, allowed value
    EXPECT_EQ(7, byKey[KEY_FIX_SHUTTER]);
    EXPECT_EQ(50, byKey[KEY_BRIGHTNESS]);
    EXPECT_EQ(128, byKey[KEY_R_GAIN]);
}

TEST_F(FctDataTest, EmptyStyleGivesNoParameters) {
    // An empty style is not an error to the caller: fct still expects SNS_SUCCESS, with a count of
    // 0. Both parsing steps report their failed check.
    EXPECT_TRUE(fct("").empty());
    EXPECT_TRUE(printedChecksAre(m_strOut, {{"SensorFile.cpp", "getDnaStyle",
                                             "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)", ""},
                                            {"SensorFile.cpp", "getFctData", kParseCheck, ""}}));
}

TEST_F(FctDataTest, SurplusParametersAreLeftOutAndReported) {
    iasim::setDynamicList({});
    std::string style = "<s>";
    // Ids 1000 to 1129: the table takes 1000 to 1099, and the last 30 are dropped.
    for (int i = 0; i < 130; ++i)
        style += "<p id=\"" + std::to_string(1000 + i) + "\" value=\"" + std::to_string(i) + "\" />";
    style += "</s>";
    std::vector<KeyVal> table = fct(style);
    // Stops the case on a wrong size, since the loop below reads 100 entries.
    ASSERT_EQ(100u, table.size());
    for (u32 i = 0; i < 100; ++i) {
        EXPECT_EQ(1000 + i, table[i].key);
        EXPECT_EQ(static_cast<int32_t>(i), table[i].value);
    }
    EXPECT_TRUE(printedChecksAre(m_strOut, {{"SensorFile.cpp", "getFctData", "nParamNum <= SNS_MAX_KEYVAL_NUM",
                                             "parameters(130), the first 100 are taken, 30 left out\n"}}));

    style = "<s>";
    // Exactly 100 parameters still fit, without a report. The ids start at 1 because an element
    // with id 0 may be removed.
    for (int i = 0; i < 100; ++i) style += "<p id=\"" + std::to_string(i + 1) + "\" value=\"1\" />";
    EXPECT_EQ(100u, fct(style + "</s>").size());
    EXPECT_EQ("", m_strOut);
}

TEST(Style2KeyValTest, AppendsFromTheCount) {
    TiXmlDocument doc;
    doc.Parse("<s><p id=\"3\" value=\"4\" /></s>", 0, TIXML_ENCODING_UTF8);
    // The count of 1 marks the first entry as taken, so the new one goes to index 1 and index 2
    // must keep its 9s.
    KeyVal table[3] = {{1, 1}, {9, 9}, {9, 9}};
    u32 n = 1;
    EXPECT_EQ(SNS_SUCCESS, style2KeyVal(doc.RootElement(), table, &n));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(3u, table[1].key);
    EXPECT_EQ(4, table[1].value);
    EXPECT_EQ(9u, table[2].key);
    // A null element is accepted and leaves the count as it was.
    EXPECT_EQ(SNS_SUCCESS, style2KeyVal(nullptr, table, &n));
    EXPECT_EQ(2u, n);
}

class SampleFctTest : public FctDataTest {
protected:
    void SetUp() override {
        FctDataTest::SetUp();
        setUpMapOnly();
    }
    // Every key after the five scheme keys is a stored parameter of the map.
    void checkTable(const std::vector<KeyVal>& table, const char* file) {
        // Leaves only this helper, before the loop reads the first five entries.
        ASSERT_GE(table.size(), 5u) << file;
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(KEY_SCHEME_ENABLE + i, table[i].key) << file << " " << i;
        std::set<u32> seen;
        for (size_t i = 0; i < table.size(); ++i) {
            keycmd entry;
            // Zeroed, so that a lookup which fills nothing in leaves a null handler for the checks
            // below.
            memset(&entry, 0, sizeof(entry));
            int index = c.findFromKeyCmdMap(A::keyCmdMap(c), table[i].key, entry);
            EXPECT_LE(0, index) << file << " key " << table[i].key;
            // The five scheme keys must be in the map too, but are not required to have a handler.
            if (i >= 5) {
                EXPECT_NE(nullptr, entry.handler) << file << " key " << table[i].key;
            }
            EXPECT_STRNE("&ISensorController::doIaCmd_User", entry.handler_name) << file << " " << entry.key_name;
            // insert reports false for a key already seen, so each key may occur once.
            EXPECT_TRUE(seen.insert(table[i].key).second) << file << " duplicate " << table[i].key;
        }
    }
};

TEST_F(SampleFctTest, SampleStylesGiveSchemeKeysFirstAndMapKeysOnly) {
    const struct {
        const char* file;
        // The expected size includes the five scheme keys; adding or removing a parameter in a
        // sample style means changing its number here.
        size_t count;
    } cases[] = {{kSampleStyle, 78}, {kSampleDomeStyle, 70}};
    for (const auto& tc : cases) {
        std::vector<KeyVal> table = fct(sampleDeviceFile(tc.file));
        EXPECT_EQ(tc.count, table.size()) << tc.file;
        checkTable(table, tc.file);
        // A factory scheme is valid: disabled, 00:00 to 24:00.
        EXPECT_EQ("{8000,0}{8001,0}{8002,0}{8003,24}{8004,0}",
                  describe(std::vector<KeyVal>(table.begin(), table.begin() + 5)))
            << tc.file;
    }
}

TEST_F(SampleFctTest, PlainStyleHoldsEveryStoredParameterOfTheMap) {
    std::vector<KeyVal> table = fct(sampleDeviceFile(kSampleStyle));
    std::set<u32> keys;
    for (const KeyVal& kv : table) keys.insert(kv.key);
    keycmd* map = A::keyCmdMap(c);
    for (u32 i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i) {
        bool oneShot = !strcmp(map[i].handler_name, "&ISensorController::doIaCmd_User");
        // Checks both directions: a stored parameter must be in the style, and a one-shot command
        // must not.
        EXPECT_EQ(!oneShot, keys.count(map[i].key) == 1) << map[i].key_name;
    }
}

TEST_F(SampleFctTest, MergedSampleStylesStayWithinTheMap) {
    const struct {
        const char* style;
        const char* diversity;
        const char* detail;
    } cases[] = {
        {kSampleStyle, kSampleDiversity, "(max_scheme=4)(isInfrared=1)(lens=fixed)(sensor=imx291)"},
        {kSampleStyle, kSampleDiversity, "(max_scheme=4)(isInfrared=0)(lens=motor)(sensor=imx327)"},
        {kSampleDomeStyle, kSampleDomeDiversity, "(isInfrared=0)(zoom=x4)(sensor=imx291)"},
    };
    for (const auto& tc : cases) {
        ModuleConfig config;
        memset(&config, 0, sizeof(config));
        strncpy(config.szDetail, tc.detail, sizeof(config.szDetail) - 1);
        // mergeStyle replaces this heap block through the pointer, so it has to come from malloc,
        // and the free below releases whatever block the pointer then holds.
        char* style = strdup(sampleDeviceFile(tc.style).c_str());
        std::string div = sampleDeviceFile(tc.diversity);
        std::string out = captureStdout([&] { mergeStyle(&config, &style, &div[0]); });
        EXPECT_EQ("", out) << tc.detail;
        std::vector<KeyVal> table = fct(style);
        free(style);
        checkTable(table, tc.detail);
    }
}

TEST_F(SampleFctTest, SampleRulesChangeTheTabs) {
    ModuleConfig config;
    memset(&config, 0, sizeof(config));
    strcpy(config.szDetail, "(max_scheme=4)(isInfrared=0)(lens=motor)(sensor=imx327)");
    char* style = strdup(sampleDeviceFile(kSampleStyle).c_str());
    std::string div = sampleDeviceFile(kSampleDiversity);
    mergeStyle(&config, &style, &div[0]);
    ParsedStyle merged(style);
    free(style);
    // Compared as a list, so the order of the tabs counts as well as their presence.
    EXPECT_EQ((std::vector<std::string>{"scheme", "image", "exposure", "wb", "daynight", "nr", "wdr", "enhance",
                                        "mirror", "focus", "lens", "offset"}),
              tabKeys(merged.root()));
    EXPECT_EQ(1u, elementsWithId(merged.root(), KEY_ZOOM_IN).size());
    EXPECT_EQ("72", attr(elementsWithId(merged.root(), KEY_MAX_GAIN).at(0), "max"));
}

}  // namespace
