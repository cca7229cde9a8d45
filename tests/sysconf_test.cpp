// System configuration: module texts, scheme count, device type and the
// style files it selects, and the release of the record.
#include <stdlib.h>
#include <string.h>

#include <list>

#include "ControllerFixture.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "StyleTestUtil.h"
#include "SysConfigFields.h"
#include "sensor.h"

namespace {

const char kMachineInfo[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
// These texts are compared with the conditions that failing checks print, so they must match the
// checked expressions character for character, spaces included.
const char kTypeCheck[] =
    "DEVICE_TYPE_CAMERA == p_stSysConf->nDeviceType || DEVICE_TYPE_DOME == p_stSysConf->nDeviceType || "
    "DEVICE_TYPE_LPR == p_stSysConf->nDeviceType || DEVICE_TYPE_FISHEYE == p_stSysConf->nDeviceType";
const char kParseCheck[] =
    "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)";
const char kStyleCheck[] =
    "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, getFileLen(strStyleFileName.c_str())) > 0";
const char kDivCheck[] =
    "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, getFileLen(strStyleDivFileName.c_str())) > 0";

// Types 1, 8 and 9 take the plain files. The dome files serve as the default as well as for type
// 4: 0, 2, 5 and -1 end up there too.
TEST(StyleFileTest, DeviceTypeChoosesTheFiles) {
    const std::string plain = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    const std::string dome = "/hd1/moduleConfig/sensorConfig/style/Style_dome.xml";
    const std::string plainDiv = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
    const std::string domeDiv = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml";
    const struct {
        int type;
        bool isDome;
    } cases[] = {{1, false}, {4, true}, {8, false}, {9, false}, {0, true}, {2, true}, {5, true}, {-1, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.isDome ? dome : plain, styleFileForDeviceType(c.type)) << c.type;
        EXPECT_EQ(c.isDome ? domeDiv : plainDiv, styleDiversityFileForDeviceType(c.type)) << c.type;
    }
}

// The size passed in counts the terminator, so size 4 keeps three characters of "abcdef". A null
// source gives an empty text.
TEST(CopyTextFieldTest, CutsAndTerminates) {
    // The array is two bytes longer than the size passed below, so the 'x' at index 4 would show a
    // write past the field.
    char field[6];
    memset(field, 'x', sizeof(field));
    copyTextField(field, 4, "abcdef");
    EXPECT_STREQ("abc", field);
    EXPECT_EQ('x', field[4]);
    copyTextField(field, 4, "ab");
    EXPECT_STREQ("ab", field);
    copyTextField(field, 4, nullptr);
    EXPECT_STREQ("", field);
}

// Writes a plain and a dome set of style files whose family names and added tabs differ. The
// merged text therefore shows which base file and which diversity file were used.
class SysConfTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        writeFile(styleFileForDeviceType(1), "<style family=\"plain\"><tab key=\"a\" /></style>");
        writeFile(styleFileForDeviceType(4), "<style family=\"dome\"><tab key=\"a\" /></style>");
        // AddAfter puts its tab behind the tab whose key is "a". The addition depends on the
        // root's A="1" agreeing with (A=1) in the module's detail text; with (A=2) the style stays
        // as it was.
        writeFile(styleDiversityFileForDeviceType(1),
                  "<r A=\"1\"><AddAfter tab_key=\"a\"><tab key=\"plaindiv\" /></AddAfter></r>");
        writeFile(styleDiversityFileForDeviceType(4),
                  "<r A=\"1\"><AddAfter tab_key=\"a\"><tab key=\"domediv\" /></AddAfter></r>");
        setDeviceType("1");
    }
    void TearDown() override {
        // Must run while the record still holds its pointers, because the next SetUp zero-fills
        // the record without freeing.
        uinitSysConf(&g_stSysConf);
        DeviceRootTest::TearDown();
    }
    // Takes effect at the next init, which reads the file again.
    void setDeviceType(const std::string& type) { writeFile(kMachineInfo, "[machine]\ndeviceType=" + type + "\n"); }

    // Releases the previous record first, so one test can initialise repeatedly without losing the
    // old texts. Success is expected even where a check is reported, since initSysConf falls back
    // to a usable value; the returned output is what shows the report.
    std::string init(const std::string& detail, const std::string& parameters = "p", int id = 3) {
        uinitSysConf(&g_stSysConf);
        return captureStdout([&] {
            EXPECT_EQ(SNS_SUCCESS, initSysConf(ModuleConfigure(id, parameters, detail), &g_stSysConf));
        });
    }

    // Lists the family and then the tab keys, such as "plain,a,plaindiv". Null and empty texts are
    // answered first: they need different results, and neither has a root element to read.
    static std::string styleSummary() {
        if (g_stSysConf.szUIStyle == nullptr) return "<null>";
        if (g_stSysConf.szUIStyle[0] == '\0') return "";
        ParsedStyle style(g_stSysConf.szUIStyle);
        std::string out = attr(style.root(), "family");
        for (const std::string& key : tabKeys(style.root())) out += "," + key;
        return out;
    }
};

TEST_F(SysConfTest, RecordHoldsTheModuleAndTheMergedStyle) {
    std::string out = init("(A=1)(isInfrared=1)", "(resolution=1920x1080)", 7);
    EXPECT_EQ("", out);
    EXPECT_EQ(7, g_stSysConf.moduleConfig.nModuleId);
    EXPECT_STREQ("xxx", g_stSysConf.moduleConfig.szReserved1);
    EXPECT_STREQ("xxx", g_stSysConf.moduleConfig.szReserved2);
    EXPECT_STREQ("(A=1)(isInfrared=1)", g_stSysConf.moduleConfig.szDetail);
    EXPECT_STREQ("(resolution=1920x1080)", g_stSysConf.moduleConfig.szParameters);
    EXPECT_EQ(4u, g_stSysConf.nSchemeSum);
    EXPECT_EQ(1, g_stSysConf.nDeviceType);
    EXPECT_EQ(0u, g_stSysConf.nUIFileSum);
    EXPECT_EQ(nullptr, g_stSysConf.pstUIFile);
    EXPECT_EQ("plain,a,plaindiv", styleSummary());
}

// Without a usable max_scheme the count is 4, and anything above 64 becomes 64. The name is found
// inside a longer one too, so xmax_scheme=3 wins over the later max_scheme=6. "0000000004" loses
// its tenth character, reads as 0 and falls back to 4, while -1 turns into 4294967295 as an
// unsigned number and is cut to 64.
TEST_F(SysConfTest, SchemeCountFromTheDetailText) {
    const char* const kNoScheme = "p_stSysConf->nSchemeSum > 0";
    const char* const kTooMany = "p_stSysConf->nSchemeSum <= SNS_MAX_SCHEME_SUM";
    const struct {
        const char* detail;
        u32 schemes;
        const char* report;
        const char* condition;
    } cases[] = {
        {"(A=1)", 4, nullptr, nullptr},
        {"(max_scheme=2)(A=1)", 2, nullptr, nullptr},
        {"(xmax_scheme=3)(max_scheme=6)", 3, nullptr, nullptr},
        // No user scheme: taken as an absent field.
        {"(max_scheme=0)", 4, "max_scheme(0)\n", kNoScheme},
        {"(max_scheme=abc)", 4, "max_scheme(abc)\n", kNoScheme},
        {"(max_scheme=0000000004)", 4, "max_scheme(0000000004)\n", kNoScheme},  // nine characters kept
        {"(max_scheme=64)", 64, nullptr, nullptr},
        {"(max_scheme=65)", 64, "nSchemeSum(65)\n", kTooMany},
        {"(max_scheme=-1)", 64, "nSchemeSum(4294967295)\n", kTooMany},
    };
    for (const auto& c : cases) {
        std::string out = init(c.detail);
        EXPECT_EQ(c.schemes, g_stSysConf.nSchemeSum) << c.detail;
        // Rows without a report leave this list empty, so an unexpected check fails the case as
        // well.
        PrintedChecks expected;
        if (c.report != nullptr) expected.push_back({"sensor.cpp", "initSysConf", c.condition, c.report});
        EXPECT_TRUE(printedChecksAre(out, expected)) << c.detail;
    }
}

// An unknown type is reported but kept in the record: type 2 stays 2 and uses the dome files.
TEST_F(SysConfTest, DeviceTypeSelectsTheStyleFiles) {
    const struct {
        const char* type;
        int value;
        const char* style;
        bool reported;
    } cases[] = {
        {"1", 1, "plain,a,plaindiv", false}, {"4", 4, "dome,a,domediv", false}, {"8", 8, "plain,a,plaindiv", false},
        {"9", 9, "plain,a,plaindiv", false}, {"2", 2, "dome,a,domediv", true},  {"0", 0, "dome,a,domediv", true},
    };
    for (const auto& c : cases) {
        setDeviceType(c.type);
        std::string out = init("(A=1)");
        EXPECT_EQ(c.value, g_stSysConf.nDeviceType) << c.type;
        EXPECT_EQ(c.style, styleSummary()) << c.type;
        std::vector<std::string> expected;
        if (c.reported) expected.push_back(kTypeCheck);
        EXPECT_EQ(expected, printedConditions(out)) << c.type;
    }
}

// Two reports are expected in this order: the parse fails, and then the type, left at 0, fails the
// type check. Type 0 leads to the dome files.
TEST_F(SysConfTest, UnparsableMachineInformationUsesTheDomeFiles) {
    removeFile(kMachineInfo);
    std::string out = init("(A=1)");
    EXPECT_EQ((std::vector<std::string>{kParseCheck, kTypeCheck}), printedConditions(out));
    EXPECT_EQ(0, g_stSysConf.nDeviceType);
    EXPECT_EQ("dome,a,domediv", styleSummary());
}

TEST_F(SysConfTest, MissingDiversityLeavesTheBaseStyle) {
    removeFile(styleDiversityFileForDeviceType(1));
    std::string out = init("(A=1)");
    // A failed load does not stop the work. The length and load checks fail first, then the merge
    // still runs and reports twice about the diversity text it cannot parse, leaving the base
    // style untouched.
    EXPECT_TRUE(printedChecksAre(
        out, {{"SensorFile.cpp", "getFileLen", "file.open(file_name)",
               "file_name(/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml)"},
              {"sensor.cpp", "initSysConf", kDivCheck, ""},
              {"SensorFile.cpp", "mergeStyle", "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)", ""},
              {"SensorFile.cpp", "mergeStyle", "NULL != (node_first = doc_style_div.RootElement())", ""}}));
    EXPECT_EQ("plain,a", styleSummary());
}

TEST_F(SysConfTest, MissingOrEmptyStyleGivesAnEmptyText) {
    removeFile(styleFileForDeviceType(1));
    std::string out = init("(A=1)");
    // A missing style must leave an allocated empty text, not null.
    ASSERT_NE(nullptr, g_stSysConf.szUIStyle);
    EXPECT_STREQ("", g_stSysConf.szUIStyle);
    // The order follows the steps: open, load, parse the base style, look for its first tab, read
    // back the merged file.
    EXPECT_EQ((std::vector<std::string>{"file.open(file_name)", kStyleCheck,
                                        "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
                                        "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
                                        "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"}),
              printedConditions(out));

    writeFile(styleFileForDeviceType(1), "");
    out = init("(A=1)");
    EXPECT_STREQ("", g_stSysConf.szUIStyle);
    // An empty file does open, so the load check is now the first report instead of the open
    // check.
    EXPECT_EQ(kStyleCheck, printedConditions(out).at(0));
}

// The limits are 511 characters of detail and 255 of parameters, each followed by a terminator.
// max_scheme stands at the front of the detail, where the cut cannot remove it, so the count is
// still 2.
TEST_F(SysConfTest, OverlongModuleTextsAreCut) {
    std::string detail = "(max_scheme=2)" + std::string(600, 'd');
    std::string params(300, 'p');
    init(detail, params);
    EXPECT_EQ(detail.substr(0, 511), std::string(g_stSysConf.moduleConfig.szDetail));
    EXPECT_EQ(params.substr(0, 255), std::string(g_stSysConf.moduleConfig.szParameters));
    EXPECT_EQ(2u, g_stSysConf.nSchemeSum);
}

TEST_F(SysConfTest, SecondInitialisationStartsAfresh) {
    init("(max_scheme=2)(A=1)", std::string(300, 'p'), 9);
    EXPECT_EQ("plain,a,plaindiv", styleSummary());
    writeFile(styleFileForDeviceType(1), "<style family=\"second\"><tab key=\"a\" /></style>");
    init("(A=2)", "q", 1);
    EXPECT_EQ(1, g_stSysConf.moduleConfig.nModuleId);
    EXPECT_STREQ("q", g_stSysConf.moduleConfig.szParameters);
    // "q" and its terminator fill indexes 0 and 1. The rest must be zero, or part of the earlier
    // 300-character text would survive behind the terminator.
    for (size_t i = 2; i < sizeof(g_stSysConf.moduleConfig.szParameters); ++i)
        ASSERT_EQ('\0', g_stSysConf.moduleConfig.szParameters[i]) << i;
    EXPECT_STREQ("(A=2)", g_stSysConf.moduleConfig.szDetail);
    EXPECT_EQ(4u, g_stSysConf.nSchemeSum);
    // The new base file is used, and no diversity tab follows because A=2 does not match the
    // diversity file's A="1".
    EXPECT_EQ("second,a", styleSummary());
}

TEST_F(SysConfTest, ReleaseFreesTheTextsAndKeepsTheRest) {
    init("(max_scheme=3)(A=1)");
    UIFileInfo files[2];
    // Also leaves files[1].szCommonFile null, so the release meets an entry with one text absent.
    memset(files, 0, sizeof(files));
    // strdup gives heap copies that can be freed one by one. The array itself is on the stack,
    // which is why the release has to leave pstUIFile and its count alone.
    files[0].szCommonFile = strdup("/hd1/ui/common_en.xml");
    files[0].szLanguageFile = strdup("/hd1/ui/en.xml");
    files[1].szLanguageFile = strdup("/hd1/ui/de.xml");
    g_stSysConf.pstUIFile = files;
    g_stSysConf.nUIFileSum = 2;
    uinitSysConf(&g_stSysConf);
    EXPECT_EQ(nullptr, g_stSysConf.szUIStyle);
    EXPECT_EQ(nullptr, files[0].szCommonFile);
    EXPECT_EQ(nullptr, files[0].szLanguageFile);
    EXPECT_EQ(nullptr, files[1].szLanguageFile);
    EXPECT_EQ(files, g_stSysConf.pstUIFile);
    EXPECT_EQ(2u, g_stSysConf.nUIFileSum);
    EXPECT_EQ(3u, g_stSysConf.nSchemeSum);
    EXPECT_EQ(1, g_stSysConf.nDeviceType);
    // Detaches the local array before it goes out of scope; otherwise the release in TearDown
    // would walk through a dead stack frame.
    g_stSysConf.pstUIFile = nullptr;
    g_stSysConf.nUIFileSum = 0;
    uinitSysConf(&g_stSysConf);  // twice is harmless
}

TEST_F(SysConfTest, SampleDeviceMergesItsModulesStyle) {
    // The fixture's own style files go first, so a file absent from the sample shows up as a
    // failure instead of being covered by a leftover.
    removeFile(styleFileForDeviceType(1));
    removeFile(styleDiversityFileForDeviceType(1));
    copySampleDevice();
    MachineInfo info;
    // The parsers are called directly here and need host paths, whereas initSysConf is given no
    // path and finds its files through the device root.
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo(hostPath(kMachineInfo), info));
    std::list<ModuleConfigure> modules;
    ASSERT_TRUE(ModuleConfigureParser::parse(hostPath("/hd1/moduleConfig/moduleConfig.xml"), info.getHardwareModel(),
                                             info.getHardwareCode(), modules));
    ASSERT_EQ(1u, modules.size());
    // This test bypasses init because the module comes from the parser, so it does the release
    // itself.
    uinitSysConf(&g_stSysConf);
    std::string out = captureStdout([&] { initSysConf(modules.front(), &g_stSysConf); });
    EXPECT_EQ("", out);
    EXPECT_EQ(1, g_stSysConf.nDeviceType);
    EXPECT_EQ(4u, g_stSysConf.nSchemeSum);
    ParsedStyle style(g_stSysConf.szUIStyle);
    EXPECT_EQ((std::vector<std::string>{"scheme", "image", "exposure", "wb", "daynight", "infrared", "nr", "wdr",
                                        "enhance", "mirror", "focus", "offset"}),
              tabKeys(style.root()));
    // The module's sensor has its own exposure tab: gain in dB.
    std::vector<TiXmlElement*> gain = elementsWithId(style.root(), KEY_MAX_GAIN);
    // Stops here unless the key occurs exactly once; gain[0] would not exist in an empty list.
    ASSERT_EQ(1u, gain.size());
    EXPECT_EQ("72", attr(gain[0], "max"));
}

}  // namespace
