// The control catalog that the tools share: what it makes of a style
// document, a scheme table and a scheme file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlCatalog.h"
#include "ControlJson.h"
#include "ControllerFixture.h"
#include "DeviceCatalog.h"
#include "LocalOperations.h"
#include "SchemeDefaults.h"

namespace sensorops {
namespace {

// The tests turn a small style document and tables of keys and values into controls, and check the
// flags, texts and JSON made from them. Most of the plain cases start from kStyle, which
// sampleSource() joins with current and stored values and catalog() builds, so positions in the
// result follow the order of the parameters here. Scheme files are made as bytes by records() and
// read back against a table of keys. The fixture cases run a controller on a sample device: the
// device's files are put in place first, then init is called, and only then are catalogs, rows and
// files compared.
const char kStyle[] =
    "<style>"
    " <tab key=\"scheme\"><param id=\"8001\" name=\"Start hour\" type=\"slider\" min=\"0\" max=\"24\" "
    "value=\"0\"/></tab>"
    " <tab key=\"image\">"
    "  <param id=\"34\" name=\"Brightness\" type=\"slider\" min=\"0\" max=\"100\" value=\"50\"/>"
    "  <param id=\"2337\" name=\"Saturation\" type=\"slider\" min=\"10\" max=\"90\" step=\"5\" value=\"50\"/>"
    "  <param id=\"2512\" name=\"Freeze\" type=\"combo\" value=\"0\"><item index=\"0\" label=\"Off\"/>"
    "<item index=\"1\" label=\"On\"/></param>"
    "  <param id=\"16\" name=\"Exposure mode\" type=\"combo\" value=\"0\"><item index=\"0\" label=\"Auto\"/>"
    "<item index=\"3\" label=\"Iris priority\"/></param>"
    "  <param id=\"147\" name=\"Delay\" unit=\"s\" value=\"5\"/>"
    "  <button id=\"17\" name=\"Iris open\"/>"
    "  <param id=\"2368\" name=\"Outer\" min=\"0\" max=\"9\" value=\"1\"><param id=\"2369\" value=\"2\"/></param>"
    " </tab>"
    "</style>";

// A function that returns a value cannot use ASSERT, so a failed build is only recorded here and
// the caller still gets whatever controls there are. Callers that index the result check its size
// first or rely on kStyle being readable.
std::vector<Control> catalog(const CatalogSource& source) {
    std::vector<Control> controls;
    std::string error;
    EXPECT_TRUE(buildCatalog(source, controls, error)) << error;
    return controls;
}

CatalogSource sampleSource() {
    CatalogSource s;
    s.style = kStyle;
    // Key 16 gets the "dynamic" flag from this list. 0x300 names no parameter of kStyle, so it
    // must neither add a control nor disturb the others.
    s.dynamicCommands = {16, 0x300};
    // Two values are wrong on purpose. 2337 holds 52, but its steps from 10 by 5 reach 50 and 55;
    // 16 holds 2, which lies between its entries 0 and 3 without being one. Both must come out
    // flagged, not corrected.
    s.current = {{8001, 0}, {34, 75}, {2337, 52}, {2512, 1}, {16, 2}, {147, 5}, {2368, 1}, {2369, 2}};
    s.hasStored = true;
    // Equal to the current values except for key 34, stored as 50 and now 75, so exactly one
    // control is unsaved.
    s.stored = {{8001, 0}, {34, 50}, {2337, 52}, {2512, 1}, {16, 2}, {147, 5}, {2368, 1}, {2369, 2}};
    return s;
}

TEST(ControlCatalog, OneControlPerParameterWithTypeRangeDefaultAndFlags) {
    std::vector<Control> controls = catalog(sampleSource());
    // What one control must look like. An empty keyName means the name is not compared, and min
    // and max count only where hasRange is true.
    struct Row {
        u32 key;
        const char* keyName;
        const char* type;
        const char* tab;
        bool hasRange;
        int32_t min, max, def, value;
        std::vector<std::string> flags;
    };
    // The rows stand in the style's order, with the nested 2369 right after its outer 2368 and
    // under the same tab. A combo without min and max takes its range from its entries: 0 and 3
    // give 0 to 3 for key 16. The Off/On combo becomes a boolean, while the other stays a menu.
    const std::vector<Row> rows = {
        {8001, "KEY_SCHEME_START_HOUR", "integer", "scheme", true, 0, 24, 0, 0, {}},
        {34, "KEY_BRIGHTNESS", "integer", "image", true, 0, 100, 50, 75, {"unsaved"}},
        {2337, "KEY_SATURATION", "integer", "image", true, 10, 90, 50, 52, {"out-of-range"}},  // off the step
        {2512, "", "boolean", "image", true, 0, 1, 0, 1, {}},
        {16, "KEY_EXPOSE_MODE", "menu", "image", true, 0, 3, 0, 2, {"dynamic", "out-of-range"}},
        {147, "KEY_DELAY", "integer", "image", false, 0, 0, 5, 5, {}},
        {2368, "", "integer", "image", true, 0, 9, 1, 1, {}},
        {2369, "", "integer", "image", false, 0, 0, 2, 2, {}},
    };
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same number.
    ASSERT_EQ(controls.size(), rows.size());  // the button has no value: no parameter
    for (size_t i = 0; i < rows.size(); ++i) {
        const Control& c = controls[i];
        const Row& r = rows[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, r.key);
        if (r.keyName[0] != '\0') {
            EXPECT_EQ(c.keyName, r.keyName);
        }
        EXPECT_STREQ(controlTypeName(c.type), r.type);
        EXPECT_EQ(c.tab, r.tab);
        EXPECT_EQ(c.hasRange, r.hasRange);
        if (r.hasRange) {
            EXPECT_EQ(c.min, r.min);
            EXPECT_EQ(c.max, r.max);
        }
        EXPECT_EQ(c.defaultValue, r.def);
        EXPECT_TRUE(c.hasValue);
        EXPECT_EQ(c.value, r.value);
        EXPECT_EQ(controlFlags(c), r.flags);
    }
    // The positions are those of the rows above: 1 is key 34, 2 is key 2337 and 5 is key 147.
    EXPECT_EQ(controls[1].label, "Brightness");
    EXPECT_EQ(controls[5].unit, "s");
    EXPECT_TRUE(controls[2].hasStep);
    EXPECT_EQ(controls[2].step, 5);
}

TEST(ControlCatalog, WithoutSchemeFileNothingIsUnsavedAndMissingKeysHaveNoValue) {
    CatalogSource s = sampleSource();
    // The stored values stay filled in and still differ for key 34 (50 against 75). Only the flag
    // is cleared, so this shows that the flag decides whether anything is compared.
    s.hasStored = false;
    s.current = {{34, 75}};
    std::vector<Control> controls = catalog(s);
    const Control* b = findControl(controls, 34);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->unsaved);
    EXPECT_FALSE(b->hasStored);
    const Control* d = findControl(controls, 147);
    ASSERT_NE(d, nullptr);
    // Key 147 is in the style but not among the current values: its control still exists, without
    // a value, and so has nothing that could be out of range.
    EXPECT_FALSE(d->hasValue);
    EXPECT_FALSE(d->outOfRange);
    EXPECT_EQ(findControl(controls, 17), nullptr);
}

TEST(ControlCatalog, ValueChecksAndAllowedTexts) {
    std::vector<Control> controls = catalog(sampleSource());
    // One value tried on one control. The ends of a range are allowed. For 2337, 15 is 10 plus one
    // step, 12 falls between steps, and 95 is on a step but above 90. For 16, 1 is inside 0 to 3
    // but is no entry. 147 has no range and takes even -99999.
    struct Case {
        u32 key;
        int32_t value;
        bool allowed;
    };
    const Case cases[] = {
        {34, 0, true},     {34, 100, true},   {34, -1, false}, {34, 101, false}, {2337, 10, true}, {2337, 15, true},
        {2337, 12, false}, {2337, 95, false}, {16, 3, true},   {16, 1, false},   {2512, 2, false}, {147, -99999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "=" + std::to_string(c.value));
        // The found control is used without a null check, so each key in the cases must be one
        // that kStyle has.
        EXPECT_EQ(valueAllowed(*findControl(controls, c.key), c.value), c.allowed);
    }
    EXPECT_EQ(allowedText(*findControl(controls, 34)), "0 to 100");
    EXPECT_EQ(allowedText(*findControl(controls, 2337)), "10 to 90 in steps of 5");
    EXPECT_EQ(allowedText(*findControl(controls, 16)), "0 (Auto), 3 (Iris priority)");
    EXPECT_EQ(allowedText(*findControl(controls, 147)), "any value");
    EXPECT_EQ(entryLabel(*findControl(controls, 16), 3), "Iris priority");

    // A copy, so the catalog keeps its entries. A menu left without entries allows nothing, not
    // even 0, which was the value of Auto a moment ago; its numeric range does not step in.
    Control withdrawn = *findControl(controls, 16);
    withdrawn.entries.clear();
    EXPECT_FALSE(valueAllowed(withdrawn, 0));
    EXPECT_EQ(allowedText(withdrawn), "no value");
}

TEST(ControlCatalog, UnreadableStyleIsAnError) {
    CatalogSource s;
    s.style = "<style><tab>";
    std::vector<Control> controls;
    std::string error;
    EXPECT_FALSE(buildCatalog(s, controls, error));
    EXPECT_FALSE(error.empty());
    s.style = "";
    EXPECT_FALSE(buildCatalog(s, controls, error));
}

// The controls of a few keys are the catalog's first control of each, in
// the style's order, whatever order and repeats the keys come in; keys
// that the style lacks have none.
TEST(ControlCatalog, ControlsOfNamedKeysAreTheCatalogsFirstOfEach) {
    // The style with a second brightness at its end.
    CatalogSource styleOnly;
    styleOnly.style = kStyle;
    // The last closing tab belongs to the image tab, so the second key 34 lands after every other
    // parameter. It has its own label and the range 1 to 2, which makes it plain which of the two
    // was taken.
    styleOnly.style.insert(styleOnly.style.rfind(" </tab>"),
                           "  <param id=\"34\" name=\"Brightness again\" min=\"1\" max=\"2\" value=\"1\"/>");
    std::vector<Control> all = catalog(styleOnly);
    struct Case {
        const char* what;
        // Asked for in arbitrary order. With {16, 34, 2369, 34} the answer is 34, 16, 2369: sorted
        // by place in the style, and the repeat of 34 gives no second control.
        std::vector<u32> keys;
        std::vector<u32> expected;  // in the style's order
    } cases[] = {
        {"one key", {2337}, {2337}},
        {"keys in another order, one twice", {16, 34, 2369, 34}, {34, 16, 2369}},
        {"a key of a nested parameter and one outside the style", {9999, 2369, 34, 8001}, {8001, 34, 2369}},
        {"none in the style", {9999}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Control> some;
        std::string error;
        ASSERT_TRUE(buildControls(styleOnly.style, k.keys, some, error)) << error;
        std::vector<Control> expected;
        for (u32 key : k.expected) expected.push_back(*findControl(all, key));
        // Comparing the JSON covers the order, the number and the written fields of the controls
        // in one step, and prints readable text on a mismatch.
        EXPECT_EQ(catalogToJson(some), catalogToJson(expected));
    }
    // The first of a key met twice, as the check of a value takes it.
    std::vector<Control> brightness;
    std::string error;
    ASSERT_TRUE(buildControls(styleOnly.style, {34}, brightness, error)) << error;
    // The style has two parameters with key 34, yet one control comes back. Its range of 0 to 100,
    // not 1 to 2, proves it is the earlier one.
    ASSERT_EQ(brightness.size(), 1u);
    EXPECT_EQ(brightness[0].label, "Brightness");
    EXPECT_EQ(allowedText(brightness[0]), "0 to 100");
}

TEST(ControlCatalog, ControlsOfAnUnreadableStyleAreTheCatalogsError) {
    for (const char* style : {"<style><tab>", ""}) {
        CatalogSource s;
        s.style = style;
        std::vector<Control> controls;
        std::string catalogError, controlsError;
        EXPECT_FALSE(buildCatalog(s, controls, catalogError));
        EXPECT_FALSE(buildControls(style, {34}, controls, controlsError));
        // Both ways of building must report a bad style in the same words, for unclosed tags as
        // well as for an empty text.
        EXPECT_EQ(controlsError, catalogError);
    }
}

// Builds the bytes of a scheme file: 8 for each entry, the key and then the value, lowest byte
// first whatever the host's byte order. The entry {34, -7} becomes 22 00 00 00 f9 ff ff ff, since
// the cast to unsigned keeps the bit pattern of a negative value.
std::string records(const std::vector<KeyVal>& table) {
    std::string bytes;
    for (const KeyVal& kv : table) {
        uint32_t words[2] = {kv.key, static_cast<uint32_t>(kv.value)};
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>((w >> (8 * i)) & 0xff);
    }
    return bytes;
}

TEST(ControlCatalog, SchemeFileRecordsAndTheirFaults) {
    // The table gives the reader the expected keys and their order. Its values differ from those
    // in the files below, so a value taken from the table by mistake would show.
    const std::vector<KeyVal> table = {{8000, 0}, {34, 50}, {0x940, 0}};
    std::vector<KeyVal> read;
    std::string fault;
    EXPECT_TRUE(readSchemeRecords(records({{8000, 1}, {34, -7}, {0x940, 2}}), table, read, fault)) << fault;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].key, 34u);
    EXPECT_EQ(read[1].value, -7);
    EXPECT_TRUE(fault.empty());

    // Two whole records and the first two bytes of key 0x940, lowest byte first: 2 * 8 + 2 = 18
    // bytes where 3 * 8 = 24 are expected.
    std::string shortFile = records({{8000, 1}, {34, 60}}) + std::string("\x40\x09", 2);
    EXPECT_FALSE(readSchemeRecords(shortFile, table, read, fault));
    EXPECT_EQ(fault, "18 bytes, 24 expected (3 records of 8 bytes)");
    // The records before the cut are still handed over although the call fails, so a false result
    // does not mean an empty list.
    EXPECT_EQ(read.size(), 2u);

    // 35 (0x23) replaces 34 in the middle. Records are counted from 0 in the message, and a key
    // without a known name appears as its number alone.
    EXPECT_FALSE(readSchemeRecords(records({{8000, 1}, {35, 60}, {0x940, 0}}), table, read, fault));
    EXPECT_EQ(fault, "record 1 holds key 0x23, the table has KEY_BRIGHTNESS (0x22) there");

    // The same records in another order: read whole, in the table's order.
    bool older = false;
    EXPECT_TRUE(readSchemeRecords(records({{34, -7}, {0x940, 2}, {8000, 1}}), table, read, fault, &older)) << fault;
    EXPECT_TRUE(older);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each value has to travel with its key: the file's order 34, 0x940, 8000 with -7, 2, 1
        // becomes the table's 8000, 34, 0x940 with 1, -7, 2.
        EXPECT_EQ(read[i].key, table[i].key);
        EXPECT_EQ(read[i].value, (std::vector<int32_t>{1, -7, 2})[i]);
    }
    // The flag is still true from the call before, so this also checks that the reader clears it
    // when the order matches.
    EXPECT_TRUE(readSchemeRecords(records({{8000, 1}, {34, -7}, {0x940, 2}}), table, read, fault, &older));
    EXPECT_FALSE(older);
    // A key twice and another missing is no order of the table's keys.
    EXPECT_FALSE(readSchemeRecords(records({{34, 1}, {34, -7}, {0x940, 2}}), table, read, fault, &older));
    // The count is right, but 34 stands twice and 8000 (0x1f40) is absent, so the reader reports
    // the first place that differs, record 0.
    EXPECT_EQ(fault, "record 0 holds key KEY_BRIGHTNESS (0x22), the table has KEY_SCHEME_ENABLE (0x1f40) there");
}

TEST(ControlCatalog, JsonCarriesEveryFieldThatIsKnown) {
    std::vector<Control> controls = catalog(sampleSource());
    nlohmann::json list = catalogToJson(controls);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), controls.size());
    const nlohmann::json& b = list[1];
    EXPECT_EQ(b["key"], 34);
    EXPECT_EQ(b["name"], "KEY_BRIGHTNESS");
    EXPECT_EQ(b["short"], "brightness");
    EXPECT_EQ(b["type"], "integer");
    EXPECT_EQ(b["min"], 0);
    EXPECT_EQ(b["max"], 100);
    EXPECT_EQ(b["default"], 50);
    EXPECT_EQ(b["value"], 75);
    EXPECT_EQ(b["stored"], 50);
    EXPECT_EQ(b["flags"], nlohmann::json::array({"unsaved"}));
    // Fields that do not apply are left out rather than written as empty or zero, so a reader
    // tells "no step" from "step 0" by whether the field exists.
    EXPECT_FALSE(b.contains("menu"));
    EXPECT_FALSE(b.contains("step"));
    const nlohmann::json& e = list[4];
    EXPECT_EQ(e["menu"], nlohmann::json::parse(R"([{"value":0,"label":"Auto"},{"value":3,"label":"Iris priority"}])"));
    EXPECT_FALSE(list[5].contains("min"));
    EXPECT_EQ(list[5]["unit"], "s");
    // Round trip through text, as scripts read it.
    EXPECT_EQ(nlohmann::json::parse(list.dump()), list);
}

// A client reads the shape back into the controls it was made of.
TEST(ControlCatalog, JsonReadsBackIntoTheSameControls) {
    std::vector<Control> controls = catalog(sampleSource());
    std::vector<Control> read;
    std::string error;
    // Going through text and back gives the reader what a client would receive, not the JSON
    // object still in memory.
    ASSERT_TRUE(catalogFromJson(nlohmann::json::parse(catalogToJson(controls).dump()), read, error)) << error;
    ASSERT_EQ(read.size(), controls.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controlToJson(read[i]), controlToJson(controls[i]));
        // These are checked one by one because the JSON carries them only through the presence of
        // other fields, such as min, value and menu.
        EXPECT_EQ(read[i].hasRange, controls[i].hasRange);
        EXPECT_EQ(read[i].hasValue, controls[i].hasValue);
        EXPECT_EQ(read[i].entries.size(), controls[i].entries.size());
    }
    EXPECT_EQ(allowedText(read[4]), "0 (Auto), 3 (Iris priority)");
    EXPECT_TRUE(valueAllowed(read[1], 100));
    EXPECT_FALSE(valueAllowed(read[1], 101));

    // Entries that break the shape are refused, naming the entry and field.
    const struct {
        // Entries are counted from 1 in these messages, unlike the records of a scheme file. The
        // first fault found is the one named: {"key":"34"} also lacks a name, but the key is
        // checked first. 4294967296 is 2 to the power of 32, a valid JSON number that does not fit
        // 32 bits.
        const char* json;
        const char* error;
    } broken[] = {
        {R"([{"key":34}])", "control 1: 'name' missing or not a text"},
        {R"([{"key":"34"}])", "control 1: 'key' missing or not a 32-bit integer"},
        {R"([{"key":34,"name":"","label":"","tab":"","type":"slider","default":0,"flags":[]}])",
         "control 1: unknown type 'slider'"},
        {R"([{"key":34,"name":"","label":"","tab":"","type":"menu","default":0,"flags":[]}])",
         "control 1: 'menu' missing or not a list"},
        {R"([{"key":34,"name":"","label":"","tab":"","type":"integer","default":4294967296,"flags":[]}])",
         "control 1: 'default' missing or not a 32-bit integer"},
        {R"({"key":34})", "the controls are not a list"},
    };
    for (const auto& b : broken) {
        EXPECT_FALSE(catalogFromJson(nlohmann::json::parse(b.json), read, error)) << b.json;
        EXPECT_EQ(error, b.error);
    }
}

// A kept catalog whose values are read again is the catalog built anew,
// whatever moved of the values and the scheme's file.
struct DeviceCatalogRefresh : ControllerFixture {};

TEST_F(DeviceCatalogRefresh, ValuesReadAgainAreWhatARebuildGives) {
    useSampleDevice();
    ASSERT_TRUE(c.init(config()));
    DeviceCatalog kept;
    std::string error;
    const int schemeSum = readSystemFacts().schemeSum;
    ASSERT_TRUE(readDeviceCatalog(c, schemeSum, kept, error)) << error;
    const std::string file = "/mnt/mtd/code/config_file/sensor0.cfg";
    // The steps build on each other, so their order matters: the flush stores the brightness of
    // 77, which lets the later 12 count as unsaved, and the last flush writes the file anew after
    // its removal. An ASSERT inside a change leaves only that lambda, not the test.
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"a value set", [&] { ASSERT_EQ(SNS_SUCCESS, c.setParameter(KEY_BRIGHTNESS, 77, true)); }},
        {"an exposure mode that makes others active",
         [&] { ASSERT_EQ(SNS_SUCCESS, c.setParameter(KEY_EXPOSE_MODE, 4, true)); }},
        {"a flush", [&] { ASSERT_EQ(SNS_SUCCESS, c.flush()); }},
        {"a value set after it", [&] { ASSERT_EQ(SNS_SUCCESS, c.setParameter(KEY_BRIGHTNESS, 12, true)); }},
        {"a damaged file", [&] { writeFile(file, "damaged"); }},
        {"no file", [&] { removeFile(file); }},
        {"a flush again", [&] { ASSERT_EQ(SNS_SUCCESS, c.flush()); }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        // The refresh works on a copy, because kept must still hold the state before the step for
        // the last comparison.
        DeviceCatalog rebuilt, refreshed = kept;
        ASSERT_TRUE(readDeviceCatalog(c, schemeSum, rebuilt, error)) << error;
        refreshCatalogValues(c, refreshed);
        EXPECT_EQ(catalogToJson(rebuilt.controls), catalogToJson(refreshed.controls));
        EXPECT_EQ(rebuilt.fileFault, refreshed.fileFault);
        EXPECT_EQ(rebuilt.schemeFile, refreshed.schemeFile);
        EXPECT_EQ(rebuilt.scheme, refreshed.scheme);
        // Each step moved something the catalog shows.
        EXPECT_NE(catalogToJson(kept.controls).dump() + kept.fileFault,
                  catalogToJson(refreshed.controls).dump() + refreshed.fileFault);
        // The next step refreshes this result instead of a fresh build, so anything a refresh
        // failed to update would carry on into later steps.
        kept = refreshed;
    }
}

// The factory table's keys read key by key are the table's, entry by
// entry; a table entry that no key of the map names leaves them to the
// catalog.
struct TableKeys : ControllerFixture {};

TEST_F(TableKeys, ReadKeyByKeyTheyAreTheFactoryTablesInOrder) {
    useSampleDevice();
    ASSERT_TRUE(c.init(config()));
    const int schemeSum = readSystemFacts().schemeSum;
    std::vector<u32> keys;
    ASSERT_TRUE(readTableKeys(c, schemeSum, keys));
    std::vector<u32> table;
    // Rows 0 to schemeSum - 1 belong to the schemes; the one at schemeSum itself is the factory
    // table.
    for (const KeyVal& kv : row(static_cast<u32>(schemeSum))) table.push_back(kv.key);
    EXPECT_EQ(keys, table);
    // The catalog, from the style, gives the same.
    DeviceCatalog catalog;
    std::string error;
    ASSERT_TRUE(readDeviceCatalog(c, schemeSum, catalog, error)) << error;
    std::vector<u32> fromCatalog;
    for (const Control& k : catalog.controls) fromCatalog.push_back(k.key);
    EXPECT_EQ(keys, fromCatalog);
}

TEST_F(TableKeys, AnEntryOutsideTheMapLeavesAGap) {
    useSampleDevice();
    const std::string style = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    std::string text = readFile(style);
    size_t at = text.find("<param id=\"2337\"");
    // Without this stop, a style lacking the parameter would make the insert below throw for a
    // position past the end.
    ASSERT_NE(at, std::string::npos);
    // Written before init, so that the tables init fills include key 4660. Standing ahead of 2337,
    // the entry leaves its gap inside the table and not at the end.
    writeFile(style, text.insert(at, "<param id=\"4660\" name=\"Vendor's own\" value=\"3\" />"));
    ASSERT_TRUE(c.init(config()));
    const int schemeSum = readSystemFacts().schemeSum;
    // Makes sure the entry did reach the factory table; otherwise the false result below could
    // have another cause.
    ASSERT_NE(find(static_cast<u32>(schemeSum), 4660), nullptr) << "the table holds the entry";
    std::vector<u32> keys;
    EXPECT_FALSE(readTableKeys(c, schemeSum, keys));
}

// A default of one item is what Restore defaults gives that item in that
// scheme: every key of every row and file after the reset, on a camera and
// on a licence-plate camera (whose init fills scheme 1 on its own).
struct SchemeDefaultsAfterReset : ControllerFixture {
    void expectEveryKeyIsTheReset(bool licencePlate) {
        ASSERT_TRUE(c.init(config(licencePlate ? "(max_scheme=4)" : "(max_scheme=4)(isInfrared=1)")));
        const SystemFacts facts = readSystemFacts();
        // The counts at the end depend on the kind of device, so a machine info that did not take
        // effect must stop the check here.
        ASSERT_EQ(licencePlate, facts.licencePlate);
        DeviceCatalog catalog;
        std::string error;
        ASSERT_TRUE(readDeviceCatalog(c, facts.schemeSum, catalog, error)) << error;
        ASSERT_FALSE(catalog.controls.empty());
        // Every row moved away from what it started with.
        for (int r = 0; r < facts.schemeSum; ++r)
            for (const Control& ctl : catalog.controls) setValue(r, ctl.key, value(r, ctl.key) + 1 + r);
        // Row 0 was raised by 1, row 1 by 2 and so on, so a value that the reset leaves alone
        // cannot pass for its default.
        ASSERT_TRUE(c.resetParameters());
        int differing = 0;
        // Runs one past the schemes to take in the factory table's row, which has no file of its
        // own; its list stays empty and only the value in memory is compared.
        for (int r = 0; r <= facts.schemeSum; ++r) {
            std::vector<KeyVal> file = r < facts.schemeSum ? fileTable(r) : std::vector<KeyVal>();
            for (const Control& ctl : catalog.controls) {
                SCOPED_TRACE("scheme " + std::to_string(r) + " key " + std::to_string(ctl.key));
                // The style's default is just the starting point: the scheme number and the kind
                // of device may replace it, and differing counts where that happens.
                int32_t expected = schemeDefault(facts, r, ctl.key, ctl.defaultValue);
                EXPECT_EQ(expected, value(r, ctl.key));
                if (r < facts.schemeSum) {
                    EXPECT_EQ(expected, valueOf(file, ctl.key));
                }
                if (expected != ctl.defaultValue) ++differing;
            }
        }
        // Scheme 0 enabled on a camera; scheme 1's night settings on a
        // licence-plate camera (four of five: the sample's day/night mode
        // is Auto already).
        EXPECT_EQ(licencePlate ? 4 : 1, differing);
    }
};

TEST_F(SchemeDefaultsAfterReset, Camera) {
    useSampleDevice();
    expectEveryKeyIsTheReset(false);
}

TEST_F(SchemeDefaultsAfterReset, LicencePlateCamera) {
    useSampleDevice();
    // Has to come before the helper, which calls init and reads the system facts from this
    // device's files.
    writeMachineInfo(DEVICE_TYPE_LPR);
    expectEveryKeyIsTheReset(true);
}

}  // namespace
}  // namespace sensorops
