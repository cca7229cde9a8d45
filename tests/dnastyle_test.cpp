// Dynamic style: defaults and allowed choices from the image-algorithm
// library, the shutter rule, the WDR display rule and the tree walk.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ControllerFixture.h"
#include "ISensorController.h"
#include "SensorFile.h"
#include "StyleTestUtil.h"
#include "iasim.h"

namespace {

// These texts repeat, character for character, the conditions that the library prints when a check
// fails, odd spelling included. They are compared whole with what printedConditions takes from the
// output, so rewording such an expression in the library means changing it here too.
const char kDoCheck[] = "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)";
const char kRangeCheck[] =
    "SNS_SUCCESS == ia_ioctrl((ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))";
const char kListCheck[] =
    "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))";

// Both ends are included: range(0, 4) gives the five values 0, 1, 2, 3, 4. A from above to gives
// an empty list.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// The fixture runs getDnaStyle on a style text against the simulated image-algorithm library. A
// test sets ranges, the command list and failures in iasim first, calls dna(), then looks at the
// returned text, the printed output in m_strOut and the journal of library calls.
class DnaStyleTest : public DeviceRootTest {
protected:
    // The dynamic style of text; m_strOut holds what the call printed.
    std::string dna(const std::string& text) {
        // The start value shows whether getDnaStyle wrote its result at all: a test that expects
        // an empty text would fail on "unset".
        std::string result = "unset";
        m_strOut = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, getDnaStyle(text.c_str(), result)); });
        return result;
    }
    // Filters the simulator's journal down to the range queries, keeping their order and repeats.
    // The journal grows over several dna() calls, so a test that counts queries per call clears it
    // in between.
    std::vector<uint32_t> rangeQueries() {
        std::vector<uint32_t> cmds;
        for (const iasim::Call& c : iasim::journal())
            if (c.opt == IA_CMD_OPT_GET_PARAM_RNAGE) cmds.push_back(c.cmd);
        return cmds;
    }
    static TiXmlElement* only(ParsedStyle& style, int id) {
        std::vector<TiXmlElement*> found = elementsWithId(style.root(), id);
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is
        // recorded and the test goes on, with the first match, or nullptr when there is none.
        EXPECT_EQ(1u, found.size()) << id;
        return found.empty() ? nullptr : found[0];
    }
    // Each dna() call overwrites this, so it has to be checked before the next call.
    std::string m_strOut;
};

// Builds the output expected for one shutter command: i is its position in the command list, nVal
// the value the style holds. shutterLines(1, 3, {1, 3, 5}) gives a heading with items_cnt(3), then
// lines for 1 and 3 but none for 5.
std::string shutterLines(int i, int nVal, const std::vector<int>& items) {
    std::string s = "dnaCmdList.cmd_list[" + std::to_string(i) + "] = dnaParamList.items_cnt(" +
                    std::to_string(items.size()) + ")\n";
    for (size_t j = 0; j < items.size(); ++j) {
        s += " dnaParamList.item[" + std::to_string(j) + "] = " + std::to_string(items[j]) +
             " nVal = " + std::to_string(nVal) + " \n";
        // The break comes after the line is added, so the matching item is the last one listed. A
        // value that matches nothing lists all items.
        if (items[j] == nVal) break;
    }
    return s;
}

TEST_F(DnaStyleTest, SampleStyleFollowsTheSimulatorsRanges) {
    for (const char* file : {kSampleStyle, kSampleDomeStyle}) {
        // Without this the second file would also see the first file's calls, and the check for a
        // single command list query below would fail.
        iasim::clearJournal();
        ParsedStyle style(dna(sampleDeviceFile(file)));
        struct Expect {
            int id;
            const char* value;
            std::vector<int> items;
        };
        const Expect expects[] = {
            {KEY_EXPOSE_MODE, "0", range(0, 4)},
            {KEY_MAX_SHUTTER, "8", range(1, 18)},  // the style's own value is allowed
            {KEY_FIX_SHUTTER, "7", range(1, 18)},
            {KEY_WB_MODE, "0", range(0, 3)},
            {KEY_WDR_MODE, "0", range(0, 1)},
        };
        for (const Expect& e : expects) {
            TiXmlElement* el = only(style, e.id);
            EXPECT_EQ(e.value, attr(el, "value")) << file << " " << e.id;
            EXPECT_EQ(e.items, itemIndices(el)) << file << " " << e.id;
        }
        // Parameters without a dynamic range keep their items.
        EXPECT_EQ(range(0, 5), itemIndices(only(style, KEY_METER_AREA))) << file;
        // The notice that WDR is not available goes while WDR is offered.
        EXPECT_TRUE(elementsWithId(style.root(), 0).empty()) << file;

        // The queries follow the order of the command list. The shutter commands stand at
        // positions 1 and 2 (0x31 is 49, 0x32 is 50), which gives the indices in the shutterLines
        // calls below.
        EXPECT_EQ((std::vector<uint32_t>{0x10, 0x31, 0x32, 0x300, 0x940}), rangeQueries()) << file;
        ASSERT_EQ(1u, iasim::callsFor(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET).size());
        EXPECT_EQ(shutterLines(1, 8, range(1, 18)) + shutterLines(2, 7, range(1, 18)), m_strOut) << file;
    }
}

TEST_F(DnaStyleTest, WdrNoticeStaysWhileWdrIsNotOffered) {
    // The flag is a global that the WDR rule depends on, so it has to be set before dna() runs.
    g_bShowWDRFalg = false;
    ParsedStyle style(dna(sampleDeviceFile(kSampleStyle)));
    TiXmlElement* notice = only(style, 0);
    EXPECT_EQ("WDR is not available at 50/60 fps", attr(notice, "name"));
    EXPECT_EQ("wdr", attr(notice->Parent()->ToElement(), "key"));
}

TEST_F(DnaStyleTest, WithoutDynamicCommandsOnlyTheWdrRuleApplies) {
    // An empty command list leaves no range to ask for or apply, so any change to the style comes
    // from the WDR rule.
    iasim::setDynamicList({});
    std::string base = sampleDeviceFile(kSampleStyle);
    std::string out = dna(base);
    EXPECT_EQ("", m_strOut);
    EXPECT_TRUE(rangeQueries().empty());
    // The expected text is made from the same input by taking out the notice and printing it with
    // TiXmlPrinter. Comparing whole texts shows that nothing else in the style moved or changed.
    ParsedStyle expected(base);
    TiXmlElement* notice = only(expected, 0);
    // RemoveChild also deletes the element, so notice must not be used after this line.
    notice->Parent()->RemoveChild(notice);
    TiXmlPrinter printer;
    expected.doc.Accept(&printer);
    EXPECT_EQ(printer.Str(), out);
}

TEST_F(DnaStyleTest, RangeFiltersItemsAndSetsTheDefault) {
    const char* style =
        "<s><t key=\"a\"><p id=\"34\" value=\"1\"><i index=\"0\" /><i index=\"1\" /><i index=\"2\" /></p>"
        "<p id=\"35\" value=\"9\"><i index=\"0\" /><i index=\"1\" /></p>"
        "<p id=\"36\"><i index=\"3x\" /><i index=\"x\" /></p></t></s>";
    // Parameter 34 has value 1 and items 0, 1, 2. With 0 and 2 allowed, item 1 goes and the value
    // becomes the default 2.
    iasim::setRange(34, 2, {0, 2});
    // An empty set of allowed items removes every item of 35, yet the default 5 still replaces the
    // value 9.
    iasim::setRange(35, 5, {});
    // "3x" reads as 3 and "x" as 0. Both are allowed here, so both items stay.
    iasim::setRange(36, -4, {3, 0});
    iasim::setDynamicList({34, 35, 36});
    ParsedStyle out(dna(style));
    EXPECT_EQ("", m_strOut);
    EXPECT_EQ("2", attr(only(out, 34), "value"));
    EXPECT_EQ((std::vector<int>{0, 2}), itemIndices(only(out, 34)));
    EXPECT_EQ("5", attr(only(out, 35), "value"));
    EXPECT_TRUE(itemIndices(only(out, 35)).empty());
    // "value" is added where there was none; indices read like atoi.
    EXPECT_EQ("-4", attr(only(out, 36), "value"));
    EXPECT_EQ((std::vector<int>{3, 0}), itemIndices(only(out, 36)));
}

TEST_F(DnaStyleTest, ShutterRuleKeepsAnAllowedStyleValue) {
    // Every case runs with 1, 3, 5 allowed and the default 5. A style value of 3 is allowed and
    // stays; 4 is not and becomes 5. With 100 the default is taken without any comparison, so no
    // lines are printed. nVal is the number expected in those lines.
    const struct {
        const char* what;
        int cmd;
        const char* styleValue;
        const char* result;
        bool printed;
        int nVal;
    } cases[] = {
        {"allowed value stays", KEY_MAX_SHUTTER, "3", "3", true, 3},
        {"fixed shutter too", KEY_FIX_SHUTTER, "3", "3", true, 3},
        {"value not allowed", KEY_MAX_SHUTTER, "4", "5", true, 4},
        {"100 leaves it to the library", KEY_MAX_SHUTTER, "100", "5", false, 100},
        {"no value reads as 0", KEY_FIX_SHUTTER, nullptr, "5", true, 0},
    };
    for (const auto& c : cases) {
        // Drops the range and command list of the case before, which would otherwise still be set
        // when the next case uses another command.
        iasim::reset();
        iasim::setRange(c.cmd, 5, {1, 3, 5});
        // Brightness goes first so that the shutter command sits at position 1. This shows that
        // the printed index is the place in the command list, not a count of shutter commands, and
        // that brightness prints no such lines.
        iasim::setDynamicList({KEY_BRIGHTNESS, c.cmd});
        iasim::setRange(KEY_BRIGHTNESS, 50, {});
        // A null styleValue leaves the attribute out altogether, which is not the same input as an
        // empty value.
        std::string style = "<s><t key=\"e\"><p id=\"" + std::to_string(c.cmd) + "\"" +
                            (c.styleValue ? std::string(" value=\"") + c.styleValue + "\"" : std::string()) +
                            "><i index=\"1\" /><i index=\"2\" /><i index=\"3\" /></p></t></s>";
        ParsedStyle out(dna(style));
        EXPECT_EQ(c.result, attr(only(out, c.cmd), "value")) << c.what;
        // Filtering only takes items away. The style offers 1, 2, 3 and the range allows 1, 3, 5,
        // so 1 and 3 remain and 5 is not added. This holds whether or not the style's value was
        // kept.
        EXPECT_EQ((std::vector<int>{1, 3}), itemIndices(only(out, c.cmd))) << c.what;
        EXPECT_EQ(c.printed ? shutterLines(1, c.nVal, {1, 3, 5}) : std::string(), m_strOut) << c.what;
    }
}

TEST_F(DnaStyleTest, ShutterLinesArePrintedAtEveryLevel) {
    setDebugSign("-1\n");
    iasim::setDynamicList({KEY_MAX_SHUTTER});
    dna("<s><p id=\"49\" value=\"8\" /></s>");
    // The simulator allows 1 to 18 here, and the listing ends at the style's value 8: a heading
    // with items_cnt(18) and eight item lines.
    EXPECT_EQ(shutterLines(0, 8, range(1, 18)), m_strOut);
}

// On a console, where standard output goes out line by line, the lines of
// one command take one write (a message each on a packet socket).
TEST_F(DnaStyleTest, ShutterLinesOfACommandGoOutInOneWrite) {
    iasim::setDynamicList({KEY_MAX_SHUTTER, KEY_FIX_SHUTTER});
    int sv[2];
    // A SOCK_SEQPACKET socket keeps message boundaries, so each write to it comes back from one
    // recv. A pipe would run the writes together and hide how many there were.
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv));
    // Sends out text still in the buffer while descriptor 1 is the real output; otherwise it would
    // turn up in the socket as an extra message.
    fflush(stdout);
    const int nSaved = dup(1);
    ASSERT_LE(0, nSaved);
    dup2(sv[0], 1);
    // Line buffering is what a console gets: printing line by line would now cause one write per
    // line, which the comparison at the end would show.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::string result;
    // Called directly and not through dna(), whose own capture of standard output would get in the
    // way of the socket.
    getDnaStyle("<s><p id=\"49\" value=\"8\" /><p id=\"50\" value=\"7\" /></s>", result);
    // Has to come before descriptor 1 is restored, so that anything still buffered goes to the
    // socket and is counted.
    fflush(stdout);
    dup2(nSaved, 1);
    close(nSaved);
    close(sv[0]);
    // Each element is one write. MSG_DONTWAIT keeps the loop from blocking once the messages are
    // used up. A message longer than buf would be cut, but these hold a heading and at most eight
    // short lines.
    std::vector<std::string> writes;
    char buf[4096];
    ssize_t n;
    while ((n = recv(sv[1], buf, sizeof(buf), MSG_DONTWAIT)) > 0) writes.emplace_back(buf, static_cast<size_t>(n));
    close(sv[1]);
    EXPECT_EQ((std::vector<std::string>{shutterLines(0, 8, range(1, 18)), shutterLines(1, 7, range(1, 18))}), writes);
}

// Every line at its longest: 64 items, numbers of eleven characters.
TEST_F(DnaStyleTest, ShutterLinesAtTheirLongest) {
    // INT_MIN prints as -2147483648, eleven characters. The style value -2147483647 is just as
    // long but equals none of the items, so the listing does not stop early and all of them are
    // printed.
    std::vector<int> items(IA_DYNAMIC_ITEMS_MAX, INT_MIN);
    iasim::setDynamicList({KEY_MAX_SHUTTER});
    iasim::setRange(KEY_MAX_SHUTTER, INT_MIN, items);
    dna("<s><p id=\"49\" value=\"-2147483647\" /></s>");
    EXPECT_EQ(shutterLines(0, -2147483647, items), m_strOut);
}

TEST_F(DnaStyleTest, DuplicateAndNestedIds) {
    // Item 0 of the first element is allowed and item 1 is removed; then the nested p is met as a
    // child without "index", which is the failure. The element's value is already the default 2 by
    // then.
    iasim::setRange(34, 2, {0, 2});
    iasim::setDynamicList({34});
    const char* style =
        "<s><t key=\"a\"><p id=\"34\" value=\"1\" v=\"first\"><i index=\"0\" /><i index=\"1\" />"
        "<p id=\"34\" value=\"7\" v=\"inner\"><i index=\"1\" /></p></p></t>"
        "<t key=\"b\"><p id=\"34\" value=\"3\" v=\"second\"><i index=\"1\" /><i index=\"2\" /></p></t></s>";
    std::string out;
    // The inner element is an item of the outer one: it has no "index".
    out = dna(style);
    EXPECT_EQ((std::vector<std::string>{kDoCheck}), printedConditions(m_strOut));
    ParsedStyle parsed(out);
    std::vector<TiXmlElement*> found = elementsWithId(parsed.root(), 34);
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ("2", attr(found[0], "value"));
    EXPECT_EQ("7", attr(found[1], "value"));  // nested: not searched
    EXPECT_EQ("3", attr(found[2], "value"));  // the walk stopped at the failure

    iasim::clearJournal();
    // Without a child that lacks "index", the walk goes on past the first match. Both elements get
    // the value 2; items 0, 1 shrink to 0 and items 1, 2 shrink to 2.
    const char* flat =
        "<s><t key=\"a\"><p id=\"34\" value=\"1\"><i index=\"0\" /><i index=\"1\" /></p></t>"
        "<t key=\"b\"><p id=\"34\" value=\"3\"><i index=\"1\" /><i index=\"2\" /></p></t></s>";
    ParsedStyle both(dna(flat));
    EXPECT_EQ("", m_strOut);
    found = elementsWithId(both.root(), 34);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("2", attr(found[0], "value"));
    EXPECT_EQ((std::vector<int>{0}), itemIndices(found[0]));
    EXPECT_EQ("2", attr(found[1], "value"));
    EXPECT_EQ((std::vector<int>{2}), itemIndices(found[1]));
}

// What one command's range removes is gone for the commands after it and
// for the WDR rule: a removed item's own parameter and the notice inside it
// are not found, the ones elsewhere are (run under AddressSanitizer, a
// removed element touched again is a failure too).
TEST_F(DnaStyleTest, RemovedItemsAreGoneForLaterCommands) {
    g_bShowWDRFalg = true;
    iasim::setRange(34, 1, {1});
    iasim::setRange(35, 1, {1});
    // 34 goes first so that its filtering deletes item 0, and with it the inner 35 and a notice,
    // before 35 is looked up and the WDR rule runs.
    iasim::setDynamicList({34, 35});
    ParsedStyle out(
        dna("<s><p id=\"34\" value=\"0\"><i index=\"0\"><p id=\"35\" value=\"5\" v=\"gone\">"
            "<i index=\"0\" /></p><n id=\"0\" v=\"gone\" /></i><i index=\"1\" /></p>"
            "<p id=\"35\" value=\"5\" v=\"kept\"><i index=\"0\" /><i index=\"1\" /></p>"
            "<t><n id=\"0\" v=\"second\" /><n id=\"0\" v=\"third\" /></t></s>"));
    EXPECT_EQ("", m_strOut);
    EXPECT_EQ((std::vector<uint32_t>{34, 35}), rangeQueries());
    TiXmlElement* p34 = only(out, 34);
    EXPECT_EQ("1", attr(p34, "value"));
    EXPECT_EQ((std::vector<int>{1}), itemIndices(p34));
    TiXmlElement* p35 = only(out, 35);
    EXPECT_EQ("kept", attr(p35, "v"));
    EXPECT_EQ("1", attr(p35, "value"));
    EXPECT_EQ((std::vector<int>{1}), itemIndices(p35));
    // The first notice went with its item; of the others the rule takes
    // the last it meets.
    EXPECT_EQ("second", attr(only(out, 0), "v"));
}

// The outer item 0 is allowed and stays, so the inner element survives and can be checked. Had the
// walk gone into a matched element, the inner value 9 would have become 0 and its item 1 would be
// gone.
TEST_F(DnaStyleTest, NestedMatchOnlyTheOuterIsAdjusted) {
    TiXmlDocument doc;
    doc.Parse("<s><p id=\"34\" value=\"1\"><i index=\"0\"><p id=\"34\" value=\"9\"><i index=\"1\" /></p></i></p></s>",
              0, TIXML_ENCODING_UTF8);
    ia_dynamic_params_attr_st attrRec;
    memset(&attrRec, 0, sizeof(attrRec));
    attrRec.default_val = 0;
    attrRec.items_cnt = 1;
    attrRec.item[0] = 0;
    EXPECT_EQ(SNS_SUCCESS, doDnaStyle(doc.RootElement(), 34, &attrRec));
    std::vector<TiXmlElement*> found = elementsWithId(doc.RootElement(), 34);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("0", attr(found[0], "value"));
    EXPECT_EQ("9", attr(found[1], "value"));
    EXPECT_EQ((std::vector<int>{1}), itemIndices(found[1]));
}

TEST_F(DnaStyleTest, ChildWithoutIndexStopsThatCommandOnly) {
    // In the first element item 0 is removed and 2 is kept, then the child without "index" ends
    // the work on command 34. Item 1 behind it stays although it is not allowed, and the second
    // element with id 34 is not reached. Command 35 still runs in full.
    iasim::setRange(34, 2, {2});
    iasim::setRange(35, 1, {1});
    iasim::setDynamicList({34, 35});
    ParsedStyle out(dna("<s><p id=\"34\" value=\"0\"><i index=\"0\" /><i index=\"2\" /><i /><i index=\"1\" /></p>"
                        "<p id=\"34\" value=\"0\"><i index=\"0\" /></p>"
                        "<p id=\"35\" value=\"0\"><i index=\"0\" /><i index=\"1\" /></p></s>"));
    EXPECT_TRUE(printedChecksAre(m_strOut, {{"SensorFile.cpp", "getDnaStyle", kDoCheck, ""}}));
    std::vector<TiXmlElement*> found = elementsWithId(out.root(), 34);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("2", attr(found[0], "value"));
    // itemIndices gives -1 for the child that has no "index".
    EXPECT_EQ((std::vector<int>{2, -1, 1}), itemIndices(found[0]));
    EXPECT_EQ("0", attr(found[1], "value"));  // after the failure
    EXPECT_EQ((std::vector<int>{0}), itemIndices(found[1]));
    EXPECT_EQ("1", attr(only(out, 35), "value"));
    EXPECT_EQ((std::vector<int>{1}), itemIndices(only(out, 35)));
}

TEST_F(DnaStyleTest, FailedRangeQueryLeavesThatParameterAlone) {
    iasim::failCommand(KEY_EXPOSE_MODE, IA_CMD_OPT_GET_PARAM_RNAGE);
    iasim::failCommand(KEY_WB_MODE, IA_CMD_OPT_GET_PARAM_RNAGE);
    ParsedStyle out(dna(sampleDeviceFile(kSampleStyle)));
    EXPECT_EQ((std::vector<std::string>{kRangeCheck, kRangeCheck}), printedConditions(m_strOut));
    // Neither the previous command's answer nor zeros are applied.
    EXPECT_EQ("0", attr(only(out, KEY_EXPOSE_MODE), "value"));
    EXPECT_EQ(range(0, 4), itemIndices(only(out, KEY_EXPOSE_MODE)));
    // The style's own items 0 to 5 are all still there; a successful query would have cut them to
    // 0 to 3, as the sample style test shows.
    EXPECT_EQ(range(0, 5), itemIndices(only(out, KEY_WB_MODE)));
    // The others still are.
    EXPECT_EQ(range(1, 18), itemIndices(only(out, KEY_MAX_SHUTTER)));
    EXPECT_EQ(range(0, 1), itemIndices(only(out, KEY_WDR_MODE)));
}

TEST_F(DnaStyleTest, FailedCommandListQueriesNothing) {
    iasim::failCommand(IA_CMD_DYNAMIC_PARAMS_CMDS_GET);
    ParsedStyle out(dna(sampleDeviceFile(kSampleStyle)));
    EXPECT_EQ((std::vector<std::string>{kListCheck}), printedConditions(m_strOut));
    EXPECT_TRUE(rangeQueries().empty());
    // Item 0 is still offered, so no range was applied: the simulator's range for this parameter
    // starts at 1.
    EXPECT_EQ(range(0, 18), itemIndices(only(out, KEY_MAX_SHUTTER)));
    // The WDR rule does not depend on the command list, so the notice is removed even after this
    // failure.
    EXPECT_TRUE(elementsWithId(out.root(), 0).empty());
}

TEST_F(DnaStyleTest, CommandCountAboveTheListsCapacity) {
    std::vector<int32_t> list;
    // Fills the list with 16 entries from two commands that are not shutter commands, so no
    // shutter lines mix with the check output compared below.
    for (int i = 0; i < 16; ++i) list.push_back(i % 2 ? KEY_WB_MODE : KEY_WDR_MODE);
    iasim::setDynamicList(list);
    // Reports 20 commands while the list holds 16. The check prints the count, and the work goes
    // on with the entries that exist, repeated commands being queried each time.
    iasim::setDynamicListCount(20);
    dna(sampleDeviceFile(kSampleStyle));
    EXPECT_TRUE(
        printedChecksAre(m_strOut, {{"SensorFile.cpp", "getDnaStyle", "dnaCmdList.cmd_cnt <= IA_DYNAMIC_CMDS_MAX",
                                     "dnaCmdList.cmd_cnt(20)\n"}}));
    EXPECT_EQ(16u, rangeQueries().size());
}

TEST_F(DnaStyleTest, RangeIsReadUpToTheRecordsCapacity) {
    // Words after the record must never count as allowed items.
    struct {
        ia_dynamic_params_attr_st rec;
        int32_t after[4];
    } block;
    memset(&block, 0, sizeof(block));
    block.rec.default_val = 1;
    block.rec.items_cnt = 1000;
    for (int i = 0; i < IA_DYNAMIC_ITEMS_MAX; ++i) block.rec.item[i] = i;
    for (int32_t& w : block.after) w = 99;
    TiXmlDocument doc;
    doc.Parse("<s><p id=\"7\"><i index=\"63\" /><i index=\"64\" /><i index=\"99\" /></p></s>", 0, TIXML_ENCODING_UTF8);
    EXPECT_EQ(SNS_SUCCESS, doDnaStyle(doc.RootElement(), 7, &block.rec));
    EXPECT_EQ((std::vector<int>{63}), itemIndices(doc.RootElement()->FirstChildElement()));

    // A negative count has to read as no allowed items, although item[0] to item[63] still hold 0
    // to 63.
    block.rec.items_cnt = -3;
    doc.Parse("<s><p id=\"7\"><i index=\"0\" /></p></s>", 0, TIXML_ENCODING_UTF8);
    EXPECT_EQ(SNS_SUCCESS, doDnaStyle(doc.RootElement(), 7, &block.rec));
    EXPECT_TRUE(itemIndices(doc.RootElement()->FirstChildElement()).empty());
}

TEST_F(DnaStyleTest, UnparsableStyleIsReportedAndGivesAnEmptyText) {
    EXPECT_EQ("", dna("<s><unclosed></s>"));
    // The output is cut before the first shutter line, since those lines follow for the commands
    // that are still handled. Where no such text is found, substr takes the whole output.
    EXPECT_EQ((std::vector<std::string>{"objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"}),
              printedConditions(m_strOut.substr(0, m_strOut.find("dnaCmdList.cmd_list"))));
    EXPECT_EQ(5u, rangeQueries().size());  // the commands are still asked for
    dna("");
    // at(0) looks at the first condition alone and throws if nothing was printed, so a missing
    // report fails the test.
    EXPECT_EQ("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)", printedConditions(m_strOut).at(0));
}

TEST_F(DnaStyleTest, IdThatIsNotANumberReadsAsZero) {
    iasim::setDynamicList({});
    // "abc" reads as 0, the id by which the WDR rule finds its notice, so this element is removed
    // as if it were one. The element with id 34 is then the only p left.
    ParsedStyle out(dna("<s><t key=\"a\"><p id=\"abc\" /><p id=\"34\" value=\"1\" /></t></s>"));
    EXPECT_EQ(1u, elementsWithId(out.root(), 34).size());
    EXPECT_EQ(nullptr, out.root()->FirstChildElement()->FirstChildElement("p")->NextSiblingElement());
}

TEST_F(DnaStyleTest, TracesAtLevelSix) {
    setDebugSign("6\n");
    iasim::setRange(34, 2, {2});
    iasim::setDynamicList({34});
    dna("<s><p id=\"34\" value=\"0\"><i index=\"0\" /><i index=\"2\" /></p></s>");
    // Each text is searched for by itself, so other output may stand between them. Item 0 is the
    // one deleted because the range allows 2 alone.
    for (const char* text : {"\ndnaCmdList.cmd_cnt(1)\n\x1b[0m", "\ndnaCmdList.cmd_list[0] = cmd(34)\n\x1b[0m",
                             "\n_________________cmd(34) default(2)__________________\n\x1b[0m",
                             "\n_________________delete comboitem(0)__________________\n\x1b[0m"})
        EXPECT_NE(std::string::npos, m_strOut.find(text)) << text << "\n" << m_strOut;
}

TEST(DnaTreeTest, ReadersTakeTheLastMatchAndLeaveTheTargetOtherwise) {
    TiXmlDocument doc;
    // Of the three elements with id 5 the last has no "value". getDnaValbyCmdId therefore ends
    // with the 2 read from "2x", while getNodebyCmdId returns that last element.
    doc.Parse("<s><p id=\"5\" value=\"1\" /><q><p id=\"5\" value=\"2x\" /><p id=\"5\" /></q><p id=\"6\" /></s>", 0,
              TIXML_ENCODING_UTF8);
    int value = -1;
    EXPECT_EQ(SNS_SUCCESS, getDnaValbyCmdId(doc.RootElement(), 5, value));
    EXPECT_EQ(2, value);
    value = -1;
    EXPECT_EQ(SNS_SUCCESS, getDnaValbyCmdId(doc.RootElement(), 6, value));
    EXPECT_EQ(-1, value);
    EXPECT_EQ(SNS_SUCCESS, getDnaValbyCmdId(nullptr, 5, value));
    EXPECT_EQ(-1, value);

    TiXmlElement* node = nullptr;
    EXPECT_EQ(SNS_SUCCESS, getNodebyCmdId(doc.RootElement(), 5, node));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(nullptr, node->Attribute("value"));  // the third one
    // Preset to a real element so that a search without a match, or on a null root, shows that it
    // left the caller's pointer alone.
    TiXmlElement* keep = doc.RootElement();
    EXPECT_EQ(SNS_SUCCESS, getNodebyCmdId(doc.RootElement(), 7, keep));
    EXPECT_EQ(doc.RootElement(), keep);
    EXPECT_EQ(SNS_SUCCESS, getNodebyCmdId(nullptr, 5, keep));
    EXPECT_EQ(doc.RootElement(), keep);
    // A null element ends the walk with success before the range record is needed, which is why a
    // null record passes here. A style that failed to parse has no root element either.
    EXPECT_EQ(SNS_SUCCESS, doDnaStyle(nullptr, 5, nullptr));
}

TEST(DnaTreeTest, CompensationSwitchesExcludeEachOther) {
    TiXmlDocument doc;
    doc.Parse("<s><p id=\"112\" /><p id=\"128\" enable_list=\"x\" /><p id=\"34\" /><t><p id=\"112\" /></t></s>", 0,
              TIXML_ENCODING_UTF8);
    // Each switch gets the other's id in "enable_list": 112 gets "128", and 128 gets "112" in
    // place of its old "x". Both elements with id 112 are changed, the nested one too, and 34 gets
    // no such attribute.
    EXPECT_EQ(SNS_SUCCESS, ModifyNodebyCmdId(doc.RootElement(), 112));
    EXPECT_EQ(SNS_SUCCESS, ModifyNodebyCmdId(doc.RootElement(), 128));
    EXPECT_EQ(SNS_SUCCESS, ModifyNodebyCmdId(doc.RootElement(), 34));
    EXPECT_EQ(SNS_SUCCESS, ModifyNodebyCmdId(nullptr, 112));
    std::vector<TiXmlElement*> hlc = elementsWithId(doc.RootElement(), 112);
    ASSERT_EQ(2u, hlc.size());
    EXPECT_EQ("128", attr(hlc[0], "enable_list"));
    EXPECT_EQ("128", attr(hlc[1], "enable_list"));
    EXPECT_EQ("112", attr(elementsWithId(doc.RootElement(), 128)[0], "enable_list"));
    EXPECT_EQ("<none>", attr(elementsWithId(doc.RootElement(), 34)[0], "enable_list"));
}

}  // namespace
