// UI documents: the dynamic UI style and the UI files per language.
#include <stdlib.h>
#include <string.h>

#include "ControllerFixture.h"

namespace {

// ---- UI file table ------------------------------------------------------------

struct Entry {
    int id;
    const char* language;  // null: no path
    const char* common;
};

class UIFileTest : public ControllerFixture {
protected:
    // The global table points into this fixture's vectors, which die with the test object, so
    // pointer and count are cleared before the base class tears down.
    void TearDown() override {
        g_stSysConf.pstUIFile = nullptr;
        g_stSysConf.nUIFileSum = 0;
        ControllerFixture::TearDown();
    }
    // Replaces the table completely and may be called repeatedly within one test; pointers handed
    // out for the previous table end with the clear of m_vecTexts.
    void setTable(const std::vector<Entry>& entries) {
        m_vecTable.assign(entries.size(), UIFileInfo());
        m_vecTexts.clear();
        // An entry has at most two texts, so two entries need room for four and the outer vector
        // does not reallocate while pointers are handed out.
        m_vecTexts.reserve(entries.size() * 2);
        for (size_t i = 0; i < entries.size(); ++i) {
            m_vecTable[i].nLanguageId = entries[i].id;
            m_vecTable[i].szLanguageFile = text(entries[i].language);
            m_vecTable[i].szCommonFile = text(entries[i].common);
        }
        // data() of an emptied vector may still be non-null, so the empty table is given as an
        // explicit null with count 0.
        g_stSysConf.pstUIFile = m_vecTable.empty() ? nullptr : m_vecTable.data();
        g_stSysConf.nUIFileSum = static_cast<u32>(m_vecTable.size());
    }
    // Makes a writable copy that m_vecTexts owns until the next setTable. Null stays null, which
    // is how a case describes an entry without a path.
    char* text(const char* s) {
        if (s == nullptr) return nullptr;
        // The range includes the terminating zero: "/a.lang" has 7 characters and takes 8 bytes.
        m_vecTexts.emplace_back(s, s + strlen(s) + 1);
        return m_vecTexts.back().data();
    }

    std::vector<UIFileInfo> m_vecTable;
    std::vector<std::vector<char>> m_vecTexts;
};

// The expectations stand in the opposite order to Entry: there the language file comes before the
// common file, here common comes first.
struct LookupCase {
    const char* name;
    std::vector<Entry> table;
    int id;
    std::string common;
    std::string language;
};

// An id that no entry has falls back to the first entry: 7 against ids 1 and 2 gives the files of
// id 1. Missing paths and an empty table both give empty text.
TEST_F(UIFileTest, FilesByLanguage) {
    const std::vector<Entry> two = {{1, "/ui/en.lang", "/ui/en.common"}, {2, "/ui/zh.lang", "/ui/zh.common"}};
    const LookupCase cases[] = {
        {"second language", two, 2, "/ui/zh.common", "/ui/zh.lang"},
        {"first language", two, 1, "/ui/en.common", "/ui/en.lang"},
        {"unknown language: first entry", two, 7, "/ui/en.common", "/ui/en.lang"},
        {"same id twice: first one answers", {{3, "/a.lang", "/a.common"}, {3, "/b.lang", "/b.common"}}, 3,
         "/a.common", "/a.lang"},
        {"entry without paths", {{1, nullptr, nullptr}}, 1, "", ""},
        {"empty table", {}, 1, "", ""},
    };
    for (const LookupCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        setTable(tc.table);
        EXPECT_EQ(tc.common, c.getUICommonFile(tc.id));
        EXPECT_EQ(tc.language, c.getUILanguageFile(tc.id));
    }
}

// setTable is not called, so both lookups run on what the base SetUp left in g_stSysConf.
TEST_F(UIFileTest, TableAsTheConfigurationLeavesIt) {
    EXPECT_EQ("", c.getUICommonFile(1));
    EXPECT_EQ("", c.getUILanguageFile(1));
}

// The two ids differ so that each trace line can be tied to its own call. No table is set here, so
// the trace must not depend on finding an entry.
TEST_F(UIFileTest, LanguageIdTraced) {
    setDebugSign("6\n");
    std::string out = captureStdout([&] {
        c.getUICommonFile(5);
        c.getUILanguageFile(6);
    });
    EXPECT_NE(std::string::npos, out.find("LanguageId(5)\n"));
    EXPECT_NE(std::string::npos, out.find("LanguageId(6)\n"));
}

// ---- UI style -------------------------------------------------------------

const char kStyle[] =
    "<style>"
    "<tab key=\"wdr\"><notice id=\"0\" name=\"WDR note\" /><param id=\"2368\" value=\"0\">"
    "<item index=\"0\" /><item index=\"1\" /><item index=\"2\" /></param></tab>"
    "<tab key=\"exposure\"><param id=\"16\" value=\"3\">"
    "<item index=\"0\" /><item index=\"4\" /><item index=\"6\" /></param>"
    "<param id=\"34\" value=\"50\" /></tab>"
    "</style>";

class UIStyleTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // The style is put on the heap because TearDown releases it with free; as a separate copy
        // it can also be compared with kStyle afterwards.
        g_stSysConf.szUIStyle = strdup(kStyle);
    }
    void TearDown() override {
        // A test may already have freed the style and set the pointer to null; free accepts null,
        // so this stays valid.
        free(g_stSysConf.szUIStyle);
        g_stSysConf.szUIStyle = nullptr;
        ControllerFixture::TearDown();
    }
};

TEST_F(UIStyleTest, StyleFollowsTheWdrFlag) {
    std::string shown = c.getUIStyleFile();
    EXPECT_EQ(std::string::npos, shown.find("WDR note"));
    EXPECT_NE(std::string::npos, shown.find("id=\"2368\""));

    // With the flag off the notice of the "wdr" tab appears; in the first text, taken before the
    // flag was touched, it was absent while parameter 2368 was present.
    c.setShowWDRFalg(false);
    std::string hidden = c.getUIStyleFile();
    EXPECT_NE(std::string::npos, hidden.find("<notice id=\"0\" name=\"WDR note\""));

    c.setShowWDRFalg(true);
    EXPECT_EQ(shown, c.getUIStyleFile());
    // The stored style itself is never changed.
    EXPECT_STREQ(kStyle, g_stSysConf.szUIStyle);
}

TEST_F(UIStyleTest, StyleFollowsTheLibraryRanges) {
    // Exposure mode: the simulator allows 0 to 4 with the default 0.
    std::string text = c.getUIStyleFile();
    // The stored value 3 gives way to the default 0, and of the stored items 0, 4 and 6 the last
    // lies outside 0 to 4 and is dropped.
    EXPECT_NE(std::string::npos, text.find("<param id=\"16\" value=\"0\">"));
    EXPECT_NE(std::string::npos, text.find("<item index=\"4\""));
    EXPECT_EQ(std::string::npos, text.find("<item index=\"6\""));
    // One library query serves the whole request, although the style has three parameters. This
    // must be counted before the second request below.
    EXPECT_EQ(1u, iasim::callsFor(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET).size());

    // 0x10 is parameter 16. The braces list single values, not the ends of a range: item 4
    // disappears although it lies between 0 and 6.
    iasim::setRange(0x10, 6, {0, 6});
    text = c.getUIStyleFile();
    EXPECT_NE(std::string::npos, text.find("<param id=\"16\" value=\"6\">"));
    EXPECT_NE(std::string::npos, text.find("<item index=\"6\""));
    EXPECT_EQ(std::string::npos, text.find("<item index=\"4\""));
}

TEST_F(UIStyleTest, TwoRequestsWithoutChangeAreIdentical) {
    EXPECT_EQ(c.getUIStyleFile(), c.getUIStyleFile());
}

// Levels 6 and 7 are the two sides of the limit: 6 must print neither the heading nor the style, 7
// must print both.
TEST_F(UIStyleTest, StylePrintedAboveDebugLevel6) {
    for (int nLevel : {6, 7}) {
        SCOPED_TRACE(nLevel);
        setDebugSign(std::to_string(nLevel) + "\n");
        std::string text;
        std::string out = captureStdout([&] { text = c.getUIStyleFile(); });
        // With an empty text the last search would look for a bare newline and could match
        // unrelated output.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(nLevel > 6, out.find("[sensor info]") != std::string::npos) << out;
        EXPECT_EQ(nLevel > 6, out.find(text + "\n") != std::string::npos);
    }
}

TEST_F(UIStyleTest, NoStyleBeforeInit) {
    free(g_stSysConf.szUIStyle);
    g_stSysConf.szUIStyle = nullptr;
    // Starts non-empty so that the empty result is known to come from the call.
    std::string text = "x";
    std::string out = captureStdout([&] { text = c.getUIStyleFile(); });
    EXPECT_EQ("", text);
    EXPECT_EQ(1, failedChecks(out, "NULL != g_stSysConf.szUIStyle"));
    // The check on the missing style must stop the request before it reaches the library.
    EXPECT_TRUE(iasim::journal().empty());
}

// ---- on the sample device -------------------------------------------------

class UIStyleLiveTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useSampleDevice();
    }
};

TEST_F(UIStyleLiveTest, WdrNoticeFromStreamFrameRates) {
    struct RateCase {
        std::vector<int> fps;
        bool noticeShown;
    };
    // One fast stream is enough for the notice: 25 with 60 shows it, 25 with 30 does not.
    const RateCase cases[] = {{{25, 60}, true}, {{25, 30}, false}};
    for (const RateCase& tc : cases) {
        SCOPED_TRACE(tc.noticeShown);
        // Rates and module are set before init, and each round ends with uinit, so the second case
        // starts from a fresh init.
        video.setFrameRates(tc.fps);
        c.setVideoStreamModule(&video);
        ASSERT_TRUE(c.init(config()));
        std::string text = c.getUIStyleFile();
        EXPECT_NE(std::string::npos, text.find("id=\"2368\""));
        EXPECT_EQ(tc.noticeShown, text.find("WDR is not available at 50/60 fps") != std::string::npos);
        c.uinit();
        // uinit must drop the style, so a later request gets empty text again.
        EXPECT_EQ("", c.getUIStyleFile());
    }
}

}  // namespace
