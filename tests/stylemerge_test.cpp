// Style merge: detail fields, the rules of the diversity document, the
// tab operations, and the merged text taken from memory.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ControllerFixture.h"
#include "SensorFile.h"
#include "StyleTestUtil.h"

namespace {

// Three tabs in a known order, the first with one parameter. With no rule applied, tabs() gives
// "a,b,c" for it, which is what the expected lists start from.
const char kBase[] =
    "<style><tab key=\"a\"><p id=\"1\" value=\"1\" /></tab><tab key=\"b\" /><tab key=\"c\" /></style>";

// A failed check of the merge, which carries no detail.
PrintedCheck mergeCheck(const char* func, const char* condition) { return {"SensorFile.cpp", func, condition, ""}; }

// Tests pass three texts to merge(), which runs mergeStyle as a module with that detail would, and
// mostly reduce the result with tabs() to a short list. Both return plain strings, so expectations
// stay readable and no test has to manage the C buffers.
class MergeTest : public DeviceRootTest {
protected:
    // Merges diversity into style for a module with this detail text.
    std::string merge(const std::string& detail, const std::string& style, const std::string& diversity) {
        ModuleConfig config;
        // Clearing the structure also ends the detail text: strncpy writes at most one byte less
        // than the field holds, so a zero remains at its end however long the detail is.
        memset(&config, 0, sizeof(config));
        strncpy(config.szDetail, detail.c_str(), sizeof(config.szDetail) - 1);
        // mergeStyle takes the address of this pointer and may leave another text in it. The text
        // therefore comes from malloc, and whatever the pointer holds afterwards is what gets
        // freed.
        char* ui_style = strdup(style.c_str());
        std::vector<char> div(diversity.begin(), diversity.end());
        // The copied characters do not include a terminator, and mergeStyle reads the diversity as
        // a C string.
        div.push_back('\0');
        // This holds for all tests that use merge(), even those with unusable documents: such
        // errors show in the printed reports and in the text, not in the result.
        EXPECT_EQ(SNS_SUCCESS, mergeStyle(&config, &ui_style, div.data()));
        std::string merged = ui_style ? ui_style : "<null>";
        free(ui_style);
        return merged;
    }

    // The tabs as "key" or "key/v" where the tab carries the attribute v.
    static std::string tabs(const std::string& text) {
        ParsedStyle style(text);
        std::string out;
        for (TiXmlElement* t = style.root() ? style.root()->FirstChildElement() : nullptr; t;
             t = t->NextSiblingElement()) {
            if (!out.empty()) out += ",";
            out += attr(t, "key");
            if (t->Attribute("v")) out += std::string("/") + t->Attribute("v");
        }
        return out;
    }
};

TEST(DetailFieldTest, ReadsTheFirstOccurrenceOfTheName) {
    struct Case {
        const char* detail;
        const char* name;
        int result;
        const char* value;
    };
    // The name is sought as plain text, so "max_scheme" is found inside "xmax_scheme" and gives 2,
    // although a field of exactly that name follows. Values are cut to nine characters, which with
    // the terminator fill ten bytes. A field that lacks its "=" or its ")" counts as absent.
    const Case cases[] = {
        {"(max_scheme=6)(A=x)", "max_scheme", 0, "6"},
        {"(max_scheme=6)(A=x)", "A", 0, "x"},
        {"(xmax_scheme=2)(max_scheme=6)", "max_scheme", 0, "2"},
        {"(isInfrared=1)", "Infrared", 0, "1"},
        {"(A=)(B=1)", "A", 0, ""},
        {"(A=1)", "B", -1, "untouched"},
        {"(A 1)(C)", "A", -1, "untouched"},    // no "=" after the name
        {"(A=1", "A", -1, "untouched"},       // no ")" after the "="
        {"(model=ABCDEFGHIJKLMN)", "model", 0, "ABCDEFGHI"},
        {"(model=ABCDEFGHI)", "model", 0, "ABCDEFGHI"},
    };
    for (const Case& c : cases) {
        char buf[16];
        memset(buf, 'Z', sizeof(buf));
        // Ten bytes are the room a value may use; the Z bytes behind them are a guard that shows
        // any write beyond it.
        memset(buf, 0, 10);
        // For the failing cases the buffer starts with a word of its own, nine letters and the
        // terminator, so that a function that clears or half fills it is noticed.
        if (!strcmp(c.value, "untouched")) strcpy(buf, "untouched");
        EXPECT_EQ(c.result, getDetailFieldToStr(c.detail, c.name, buf)) << c.detail << " " << c.name;
        EXPECT_STREQ(c.value, buf) << c.detail << " " << c.name;
        for (int i = 10; i < 16; ++i) EXPECT_EQ('Z', buf[i]) << c.detail;
    }
}

TEST(DetailFieldTest, NumbersReadLikeAtoi) {
    struct Case {
        const char* detail;
        int result;
        u32 value;
    };
    // The nine-character limit applies before the conversion, so 123456789012 becomes 123456789.
    // Text that is no number gives 0 with success, not to be told from a real 0, and -1 wraps to
    // 0xffffffff in the unsigned result. If the field is absent, v keeps its 77.
    const Case cases[] = {
        {"(max_scheme=6)(A=ab)", 0, 6},       {"(A=ab)(max_scheme=2)", 0, 2},
        {"(xmax_scheme=2)(max_scheme=6)", 0, 2}, {"(max_scheme=abc)", 0, 0},
        {"(max_scheme= 12x)", 0, 12},         {"(max_scheme=-1)", 0, 0xffffffffu},
        {"(max_scheme=123456789012)", 0, 123456789}, {"(A=1)", -1, 77},
    };
    for (const Case& c : cases) {
        u32 v = 77;
        EXPECT_EQ(c.result, getDetailFieldTou32(c.detail, "max_scheme", &v)) << c.detail;
        EXPECT_EQ(c.value, v) << c.detail;
    }
}

TEST_F(MergeTest, RuleConditionsMatchByContainment) {
    struct Case {
        const char* what;
        const char* detail;
        const char* diversity;
        const char* tabs;
    };
    // The module's value is sought inside the rule's attribute, not the other way round: "ab" is
    // contained in "ab1,ab2", and an empty value is contained in anything. One matching attribute
    // is enough, and two still apply the rule once, since a second pass would give "a,n,n,b,c".
    // Rules see the results of those before them, so adding and deleting x leaves no x, while the
    // reverse order leaves one.
    const Case cases[] = {
        {"no field matches", "(A=zz)", "<r A=\"ab1,ab2\"><Delete tab_key=\"a\" /></r>", "a,b,c"},
        {"value is a substring", "(A=ab)", "<r A=\"ab1,ab2\"><Delete tab_key=\"a\" /></r>", "b,c"},
        {"second listed value", "(A=ab2)", "<r A=\"ab1,ab2\"><Delete tab_key=\"a\" /></r>", "b,c"},
        {"empty value matches every rule", "(A=)", "<r A=\"q\"><Delete tab_key=\"b\" /></r>", "a,c"},
        {"field absent", "(B=1)", "<r A=\"1\"><Delete tab_key=\"b\" /></r>", "a,b,c"},
        {"any condition suffices", "(A=0)(B=1)", "<r A=\"1\" B=\"1\"><Delete tab_key=\"b\" /></r>", "a,c"},
        {"applied once for two conditions", "(A=1)(B=1)",
         "<r A=\"1\" B=\"1\"><AddAfter tab_key=\"a\"><tab key=\"n\" /></AddAfter></r>", "a,n,b,c"},
        {"operations in order", "(A=1)",
         "<r A=\"1\"><Delete tab_key=\"b\" /><Modify tab_key=\"c\"><tab key=\"c\" v=\"2\" /></Modify></r>",
         "a,c/2"},
        {"rules in order: add then delete", "(A=1)",
         "<r A=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\" /></AddAfter></r><r A=\"1\"><Delete tab_key=\"x\" /></r>",
         "a,b,c"},
        {"rules in order: delete then add", "(A=1)",
         "<r A=\"1\"><Delete tab_key=\"x\" /></r><r A=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\" /></AddAfter></r>",
         "a,x,b,c"},
        {"second rule does not match", "(A=1)",
         "<r A=\"1\"><Delete tab_key=\"a\" /></r><r A=\"2\"><Delete tab_key=\"b\" /></r>", "b,c"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.tabs, tabs(merge(c.detail, kBase, c.diversity))) << c.what;
}

TEST_F(MergeTest, TabOperations) {
    struct Case {
        const char* what;
        const char* style;
        const char* ops;
        const char* tabs;
    };
    // The attribute v tells the two tabs with key a apart, so the lists show which of them an
    // operation took.
    const char* kDup = "<s><tab key=\"a\" v=\"1\" /><tab key=\"b\" /><tab key=\"a\" v=\"2\" /></s>";
    // Operations take the first tab whose key matches at that moment. After b is replaced by z,
    // deleting b finds nothing and adding after z works. After a copy of a is added, the deletion
    // removes the original in front, leaving "a/copy". Modify without content keeps the tab and
    // does not empty it. An empty tab_key matches a tab with an empty key, but not one with no key
    // at all.
    const Case cases[] = {
        {"modify keeps the place", kBase, "<Modify tab_key=\"b\"><tab key=\"b\" v=\"new\" /></Modify>", "a,b/new,c"},
        {"modify with a new key", kBase,
         "<Modify tab_key=\"b\"><tab key=\"z\" v=\"1\" /></Modify><Delete tab_key=\"b\" />"
         "<AddAfter tab_key=\"z\"><tab key=\"w\" /></AddAfter>",
         "a,z/1,w,c"},
        {"add after then delete the same key", kBase,
         "<AddAfter tab_key=\"a\"><tab key=\"a\" v=\"copy\" /></AddAfter><Delete tab_key=\"a\" />", "a/copy,b,c"},
        {"add after the last tab", kBase, "<AddAfter tab_key=\"c\"><tab key=\"d\" /></AddAfter>", "a,b,c,d"},
        {"modify the first of two", kDup, "<Modify tab_key=\"a\"><tab key=\"a\" v=\"m\" /></Modify>", "a/m,b,a/2"},
        {"delete the first of two", kDup, "<Delete tab_key=\"a\" />", "b,a/2"},
        {"anchor the first of two", kDup, "<AddAfter tab_key=\"a\"><tab key=\"n\" /></AddAfter>", "a/1,n,b,a/2"},
        {"delete an unknown key", kBase, "<Delete tab_key=\"q\" />", "a,b,c"},
        {"unknown operation", kBase, "<Rename tab_key=\"a\"><tab key=\"q\" /></Rename>", "a,b,c"},
        {"case matters", kBase, "<delete tab_key=\"a\" /><Delete tab_key=\"A\" />", "a,b,c"},
        {"modify without content", kBase, "<Modify tab_key=\"a\" />", "a,b,c"},
        {"add without content", kBase, "<AddAfter tab_key=\"a\" />", "a,b,c"},
        {"operation without tab_key", kBase, "<Delete />", "a,b,c"},
        {"tab without key never matches", "<s><tab v=\"1\" /><tab key=\"\" /></s>", "<Delete tab_key=\"\" />",
         "<none>/1"},
    };
    for (const Case& c : cases) {
        // The detail used below is "(A=1)", so this rule matches in each case and the outcome
        // depends on the operations alone.
        std::string div = std::string("<rule A=\"1\">") + c.ops + "</rule>";
        EXPECT_EQ(c.tabs, tabs(merge("(A=1)", c.style, div))) << c.what;
    }
}

TEST_F(MergeTest, ModifiedTabIsADeepCopyOfTheContent) {
    // Modify takes the first child element as the new tab. The second one, "ignored", must not
    // turn up, which the final list of three tabs confirms.
    std::string merged = merge("(A=1)", kBase,
                               "<r A=\"1\"><Modify tab_key=\"a\"><tab key=\"a\"><p id=\"7\" value=\"3\"><i index=\"2\" "
                               "/></p></tab><ignored /></Modify></r>");
    ParsedStyle style(merged);
    std::vector<TiXmlElement*> found = elementsWithId(style.root(), 7);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("3", attr(found[0], "value"));
    EXPECT_EQ(std::vector<int>{2}, itemIndices(found[0]));
    // Parameter 1 belonged to the old tab a. It is gone because the tab is replaced as a whole and
    // not merged with the new one.
    EXPECT_TRUE(elementsWithId(style.root(), 1).empty());
    EXPECT_EQ("a,b,c", tabs(merged));
}

TEST_F(MergeTest, UnmatchedMergeKeepsEveryElementAndIsWrittenForInspection) {
    std::string base = sampleDeviceFile(kSampleStyle);
    std::string out;
    std::string merged;
    out = captureStdout([&] { merged = merge("(A=1)", base, "<r B=\"1\"><Delete tab_key=\"image\" /></r>"); });
    EXPECT_EQ("", out);
    // Both texts are parsed and printed by the same printer, so differences in spacing or line
    // breaks between the original and the merged text do not count, but a lost element or
    // attribute does.
    TiXmlDocument a, b;
    a.Parse(base.c_str(), 0, TIXML_ENCODING_UTF8);
    b.Parse(merged.c_str(), 0, TIXML_ENCODING_UTF8);
    TiXmlPrinter pa, pb;
    a.Accept(&pa);
    b.Accept(&pb);
    EXPECT_EQ(pa.Str(), pb.Str());
    EXPECT_EQ(merged, readFile("/tmp/merge_style.xml"));
}

TEST_F(MergeTest, MergedTextComesFromMemoryNotFromTheFile) {
    // A link planted where the inspection copy goes.
    writeFile("/hd1/victim.txt", "precious");
    // Brings /tmp into being under the test's root, so that the link can be made in it.
    writeFile("/tmp/.keep", "");
    ASSERT_EQ(0, symlink(hostPath("/hd1/victim.txt").c_str(), hostPath("/tmp/merge_style.xml").c_str()));
    std::string merged = merge("(A=1)", kBase, "<r A=\"1\"><Delete tab_key=\"b\" /></r>");
    EXPECT_EQ("a,c", tabs(merged));
    // Writing through the link would have put the merged text here. The copy is instead found
    // under its own name, because the new file takes the link's place.
    EXPECT_EQ("precious", readFile("/hd1/victim.txt"));
    EXPECT_EQ(merged, readFile("/tmp/merge_style.xml"));
}

TEST_F(MergeTest, UnwritableInspectionCopyLeavesTheMergedText) {
    writeFile("/tmp/merge_style.xml/blocker", "x");  // a folder in the file's place
    std::string merged;
    // The failed copy is reported, yet mergeStyle still succeeds, as merge() checks, and returns
    // the full result. The inspection file is a by-product that the merge does not rely on.
    std::string out = captureStdout([&] { merged = merge("(A=1)", kBase, "<r A=\"1\"><Delete tab_key=\"b\" /></r>"); });
    EXPECT_EQ("a,c", tabs(merged));
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "commit", "0 == rename(temp_name, file_name)",
                                        "file_name(/tmp/merge_style.xml)\n"}}));
    // The temporary file went again.
    EXPECT_EQ((std::vector<std::string>{"merge_style.xml"}), listFolder(hostPath("/tmp")));
}

TEST_F(MergeTest, ReportsOfUnusableDocuments) {
    // The conditions are compared as text with what the failed checks print, so rewording such a
    // check in SensorFile.cpp means changing these strings too.
    const PrintedCheck kDivParse =
        mergeCheck("mergeStyle", "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)");
    const PrintedCheck kDivRoot = mergeCheck("mergeStyle", "NULL != (node_first = doc_style_div.RootElement())");
    struct Case {
        const char* what;
        const char* style;
        const char* diversity;
        PrintedChecks reports;
        const char* tabs;
    };
    // An empty diversity fails both the parse and the search for a root, while one of comments
    // parses and fails just the second. Rules that were complete before a syntax error still
    // apply. A matching rule without operations is reported and the next rule is still handled; if
    // it does not match, its lack of operations goes unmentioned.
    const Case cases[] = {
        {"empty diversity", kBase, "", {kDivParse, kDivRoot}, "a,b,c"},
        {"half-parsed diversity applies the rules before the error",
         kBase,
         "<r A=\"1\"><Delete tab_key=\"a\" /></r><r",
         {kDivParse},
         "b,c"},
        {"diversity of comments only", kBase, "<!-- nothing -->", {kDivRoot}, "a,b,c"},
        {"matching rule without operations",
         kBase,
         "<r A=\"1\" /><r A=\"1\"><Delete tab_key=\"a\" /></r>",
         {mergeCheck("mergeStyle", "NULL != (node_second = node_first->FirstChildElement())")},
         "b,c"},
        {"unmatched rule without operations", kBase, "<r A=\"2\" />", {}, "a,b,c"},
        {"style without tabs",
         "<style />",
         "<r A=\"1\"><Delete tab_key=\"a\" /></r>",
         {mergeCheck("updateStyleTab", "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())")},
         ""},
    };
    for (const Case& c : cases) {
        std::string merged;
        std::string out = captureStdout([&] { merged = merge("(A=1)", c.style, c.diversity); });
        EXPECT_TRUE(printedChecksAre(out, c.reports)) << c.what;
        EXPECT_EQ(c.tabs, tabs(merged)) << c.what;
    }
}

TEST_F(MergeTest, LateErrorKeepsWhatWasParsedBeforeIt) {
    const std::string kDetail = "(lens=motor)(isInfrared=0)";
    std::string style = sampleDeviceFile(kSampleStyle);
    std::string diversity = sampleDeviceFile(kSampleDiversity);
    // The result from undamaged documents serves as the reference for both damaged ones below.
    std::string whole = merge(kDetail, style, diversity);
    // These two conditions make sure that the reference is a real merge result, with a lens tab
    // and without an infrared one. Otherwise the comparisons could agree without any rule having
    // worked.
    ASSERT_NE(std::string::npos, tabs(whole).find("lens"));
    ASSERT_EQ(std::string::npos, tabs(whole).find("infrared"));

    std::string misspelt = style;
    // The last closing tag is taken, so all tabs stand before the error and none is lost to it.
    size_t at = misspelt.rfind("</style>");
    ASSERT_NE(std::string::npos, at);
    misspelt.replace(at, strlen("</style>"), "</styel>");
    std::string merged;
    std::string out = captureStdout([&] { merged = merge(kDetail, misspelt, diversity); });
    EXPECT_EQ((std::vector<std::string>{"doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"}), printedConditions(out));
    EXPECT_EQ(whole, merged);

    // A diversity document whose last rule breaks off: the rules before it apply.
    out = captureStdout([&] { merged = merge(kDetail, style, diversity + "<rule lens=\"motor\"><Delete"); });
    EXPECT_EQ((std::vector<std::string>{"doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"}),
              printedConditions(out));
    EXPECT_EQ(whole, merged);
}

TEST_F(MergeTest, UnparsableStyleGivesAnEmptyTextAndReports) {
    // The report made when the merged text is empty. It is compared as text; the test makes no
    // such call itself.
    const char kEmptyCheck[] = "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0";
    std::string merged;
    // The rule matches, so updateStyleTab is called on a style without a root and adds its own
    // report between the other two.
    std::string out = captureStdout([&] { merged = merge("(A=1)", "", "<r A=\"1\"><Delete tab_key=\"a\" /></r>"); });
    EXPECT_EQ("", merged);
    EXPECT_TRUE(printedChecksAre(out, {mergeCheck("mergeStyle", "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"),
                                       mergeCheck("updateStyleTab",
                                                  "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"),
                                       mergeCheck("mergeStyle", kEmptyCheck)}));
    EXPECT_EQ("", readFile("/tmp/merge_style.xml"));
    // The copy is made even when there is nothing to put in it, so an empty merge leaves an empty
    // file and not a missing one.
    EXPECT_TRUE(fileExists("/tmp/merge_style.xml"));

    // A style that is not a document at all, and no rule that matches.
    out = captureStdout([&] { merged = merge("(A=1)", "plain text", "<r B=\"1\" />"); });
    EXPECT_EQ("", merged);
    EXPECT_TRUE(printedChecksAre(out, {mergeCheck("mergeStyle", "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"),
                                       mergeCheck("mergeStyle", kEmptyCheck)}));
}

TEST_F(MergeTest, MergedDocumentIsPrintedAtLevelSeven) {
    setDebugSign("7\n");
    std::string merged;
    std::string out = captureStdout([&] { merged = merge("(A=1)", kBase, "<r A=\"1\"><Delete tab_key=\"b\" /></r>"); });
    std::string head = "\x1b[0m\x1b[35m[sensor info] file:SensorFile.cpp fun:mergeStyle line:";
    size_t at = out.find(head);
    ASSERT_NE(std::string::npos, at) << out;
    // The search begins at the header found above, so the document has to be printed after it,
    // followed by the colour reset.
    EXPECT_NE(std::string::npos, out.find("\n" + merged + "\n\x1b[0m", at)) << out;

    // One level lower the info output must stop, which makes seven the lowest level that prints
    // the document.
    setDebugSign("6\n");
    out = captureStdout([&] { merge("(A=1)", kBase, "<r A=\"1\"><Delete tab_key=\"b\" /></r>"); });
    EXPECT_EQ(std::string::npos, out.find("[sensor info]"));
}

TEST_F(MergeTest, AttributeTracesAtLevelSix) {
    setDebugSign("6\n");
    std::string out = captureStdout(
        [&] { merge("(A=zz)(B=1)", kBase, "<r A=\"ab1\" B=\"1\"><Delete tab_key=\"b\" /></r>"); });
    EXPECT_NE(std::string::npos, out.find("\nmodi_attr->Name()(A), modi_attr->Value()(ab1)\n\x1b[0m"));
    // The value read from the detail is added to the trace, here zz, which is not contained in
    // ab1. This line appears for an attribute that does not match.
    EXPECT_NE(std::string::npos, out.find("\nmodi_attr->Name()(A), modi_attr->Value()(ab1) nVal(zz)\n\x1b[0m"));
    // B matches: its line before the test, after the match, and around the one operation.
    size_t n = 0;
    // The search text ends in the newline right after the attribute's value, so lines that go on
    // with nVal are not counted. Each search resumes one character further on, so no line is
    // counted twice.
    for (size_t at = out.find("modi_attr->Name()(B), modi_attr->Value()(1)\n"); at != std::string::npos;
         at = out.find("modi_attr->Name()(B), modi_attr->Value()(1)\n", at + 1))
        ++n;
    EXPECT_EQ(4u, n) << out;
}

TEST(DeleteNodeTest, RemovesChildrenButNotTheRoot) {
    TiXmlDocument doc;
    doc.Parse("<s><t key=\"a\"><p id=\"1\" /></t></s>", 0, TIXML_ENCODING_UTF8);
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* tab = root->FirstChildElement();
    // A null in either place is refused with -1.
    EXPECT_EQ(-1, DeleteNode(root, nullptr));
    EXPECT_EQ(-1, DeleteNode(nullptr, tab));
    // Naming the root is no error, but nothing happens: the result is 0 and the root stays, so a 0
    // does not prove that a node was removed.
    EXPECT_EQ(0, DeleteNode(root, root));
    EXPECT_EQ(root, doc.RootElement());
    // The parameter is a grandchild of the first argument and is removed all the same, so the node
    // need not be a direct child of it.
    EXPECT_EQ(0, DeleteNode(root, tab->FirstChildElement()));
    EXPECT_EQ(nullptr, tab->FirstChildElement());
    EXPECT_EQ(0, DeleteNode(tab, tab));  // the first argument is only tested for null
    // The check goes through root, because tab has been removed and its pointer must not be used
    // any more.
    EXPECT_EQ(nullptr, root->FirstChildElement());
}

TEST(UpdateStyleTabTest, DocumentWithoutRootReportsAndChangesNothing) {
    TiXmlDocument doc;
    // The content lives on the stack and outside any document. It must not be handed over to the
    // document, which would try to delete it.
    TiXmlElement content("tab");
    std::string out = captureStdout([&] {
        EXPECT_EQ(SNS_SUCCESS, updateStyleTab(&doc, "AddAfter", "a", &content));
        // A null document is caught by the same check as one without a root, so both calls return
        // success and print the same condition, which is why it is expected twice.
        EXPECT_EQ(SNS_SUCCESS, updateStyleTab(nullptr, "Delete", "a", nullptr));
    });
    EXPECT_EQ((std::vector<std::string>(2, "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())")),
              printedConditions(out));
    EXPECT_EQ(nullptr, doc.RootElement());
}

}  // namespace
