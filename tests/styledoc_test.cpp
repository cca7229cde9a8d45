// The style parsed once: init reads the factory defaults from the merged
// document itself, and getFctData from the style it parses, instead of
// printing the dynamic style and parsing that text again. Both give what
// the printed and re-parsed texts give: the same table, the same reports.
#include <string.h>

#include <string>
#include <vector>

#include "ControllerFixture.h"
#include "SensorStyleDoc.h"
#include "StyleTestUtil.h"
#include "sensor.h"

namespace {

struct Table {
    std::vector<KeyVal> rows;
    std::string out;  // what the call printed
};

// The factory table as it came before: the dynamic style printed, parsed
// again and walked.
Table reparsedTable(const std::string& style) {
    Table t;
    t.out = captureStdout([&] {
        std::string dyn;
        getDnaStyle(style.c_str(), dyn);
        SnsXmlDocument doc;
        doc.LoadMem(dyn.c_str(), TIXML_ENCODING_UTF8);
        std::vector<KeyVal> rows(SNS_MAX_KEYVAL_NUM);
        u32 n = 0;
        style2KeyVal(doc.RootElement(), rows.data(), &n);
        rows.resize(n);
        t.rows = rows;
    });
    return t;
}

Table textTable(const std::string& style) {
    Table t;
    std::vector<char> text(style.begin(), style.end());
    text.push_back('\0');
    std::vector<KeyVal> rows(SNS_MAX_KEYVAL_NUM);
    u32 n = 0;
    t.out = captureStdout([&] { getFctData(text.data(), rows.data(), &n); });
    rows.resize(n);
    t.rows = rows;
    return t;
}

Table documentTable(SnsXmlDocument& doc) {
    Table t;
    std::vector<KeyVal> rows(SNS_MAX_KEYVAL_NUM);
    u32 n = 0;
    t.out = captureStdout([&] { getFctData(doc, doc.FirstChild() != nullptr, rows.data(), &n); });
    rows.resize(n);
    t.rows = rows;
    return t;
}

class StyleDocTest : public ControllerFixture {
protected:
    // Styles whose text a print and a parse could change: entities and
    // characters below 32 in attributes, comments, a declaration alone,
    // nested parameters, a text cut inside an element, none at all.
    std::vector<std::string> styles() {
        return {
            sampleDeviceFile(kSampleStyle),
            sampleDeviceFile(kSampleDomeStyle),
            "<s><t key=\"a\"><p id=\"34\" value=\"50\"><q id=\"35\" value=\"&#x31;&#9;2\"/></p></t></s>",
            "<?xml version=\"1.0\"?><!-- c --><s><p id=\"&amp;1\" value=\"&lt;3\" name=\"a&quot;b'c\"/></s>",
            "<?xml version=\"1.0\"?>",
            "<!-- only a comment -->",
            "<s><p id=\"34\" value=\"5\"/><p id=\"0\" value=\"1\"/><p id=\"49\" value=\"3\"><i index=\"1\"/>"
            "<i index=\"3\"/></p></s>",
            "<s><p id=\"34\" value=\"5\"/><p id=",
            "",
        };
    }
};

}  // namespace

TEST_F(StyleDocTest, FactoryTableOfTheParsedStyleIsThatOfItsPrintedDynamicStyle) {
    iasim::setRange(KEY_MAX_SHUTTER, 5, {1, 3, 5});
    iasim::setDynamicList({static_cast<int32_t>(KEY_MAX_SHUTTER), static_cast<int32_t>(KEY_BRIGHTNESS)});
    for (const std::string& style : styles()) {
        SCOPED_TRACE(style.substr(0, 80));
        Table expected = reparsedTable(style);
        Table got = textTable(style);
        EXPECT_EQ(expected.rows, got.rows);
    }
}

// init's way: the merge hands on its document, whose text is the stored
// style, and the table and reports from it are those from that text.
TEST_F(StyleDocTest, MergedDocumentGivesWhatTheStoredTextGives) {
    const std::string diversities[] = {sampleDeviceFile(kSampleDiversity), sampleDeviceFile(kSampleDomeDiversity),
                                       "<r a=\"1\"><Delete tab_key=\"a\"/></r>", ""};
    ModuleConfig config;
    memset(&config, 0, sizeof(config));
    strcpy(config.szDetail, "(max_scheme=4)(isInfrared=1)(lens=motor)(a=1)");
    for (const std::string& style : styles()) {
        for (const std::string& diversity : diversities) {
            SCOPED_TRACE(style.substr(0, 60) + " / " + diversity.substr(0, 60));
            char* szStyle = strdup(style.c_str());
            std::vector<char> div(diversity.begin(), diversity.end());
            div.push_back('\0');
            SnsXmlDocument doc(SnsXmlDocument::keepOnError);
            captureStdout([&] { mergeStyle(&config, &szStyle, div.data(), doc); });
            if (doc.FirstChild() != nullptr)
                EXPECT_EQ(std::string(szStyle), doc.toCompactText());
            else
                EXPECT_STREQ("", szStyle);
            Table fromText = textTable(szStyle);
            Table fromDoc = documentTable(doc);
            EXPECT_EQ(fromText.rows, fromDoc.rows);
            EXPECT_EQ(printedChecks(fromText.out), printedChecks(fromDoc.out));
            free(szStyle);
        }
    }
}
