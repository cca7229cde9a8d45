// sensorctl export, import and copy-scheme end to end: the built program on
// a temporary device folder (a copy of the sample device tree); what flash
// holds before and after, byte for byte, and what the trace shows reaching
// the image-algorithm library.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "SensorTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

#ifdef SENSORCTL_BINARY

// The path as the device sees it. Paths built on it go to readFile() as they are and through
// hostPath() for use on the host; the keys of snapshot() are host paths, so a comparison with them
// needs hostPath() first.
const char kConfigFolder[] = "/mnt/mtd/code/config_file";

using Outcome = ProgramRun;

// Reads in binary mode, so that the comparisons made with it are byte for byte. A file that cannot
// be opened gives an empty text and no error, the same as an empty file.
std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps empty parts: "a||b" gives "a", "" and "b", and "a|" gives "a" and "". Empty text gives no
// part at all, so an empty emulator setting puts nothing in front of the program in run().
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) return parts;
        start = pos + 1;
    }
}

typedef std::map<std::string, std::string> Files;

// The files that differ between two snapshots (or are in one only).
std::vector<std::string> changed(const Files& a, const Files& b) {
    // Two passes, so that a path is listed once: the first takes paths of a that b lacks or holds
    // with other bytes, the second only paths that a lacks. With a = {x:1, y:2} and b = {y:3, z:4}
    // the result is x, y, z.
    std::vector<std::string> paths;
    for (const auto& f : a) {
        auto other = b.find(f.first);
        if (other == b.end() || other->second != f.second) paths.push_back(f.first);
    }
    for (const auto& f : b)
        if (a.count(f.first) == 0) paths.push_back(f.first);
    return paths;
}
// Compared as a list and not by a count, so that a failing check prints the paths that differ.
const std::vector<std::string> kNone;

// The lines of a text, the last one's end not taken for another line.
std::vector<std::string> lines(const std::string& text) {
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped. One empty part at most goes,
    // so a blank line at the end of an output still counts. Empty text gives no lines; back() on
    // the result therefore needs output to be there.
    std::vector<std::string> all = split(text, '\n');
    if (!all.empty() && all.back().empty()) all.pop_back();
    return all;
}

// The lines of the trace that are calls of the image-algorithm library
// which set a value.
std::vector<std::string> setCalls(const std::string& out) {
    std::vector<std::string> calls;
    // rfind() with position 0 tests the start of the line only. Calls that read from the library
    // are left out by the ", set, " part, and lines of other traced functions by the name in
    // front.
    for (const std::string& line : lines(out))
        if (line.rfind("trace: ia_ioctrl(", 0) == 0 && contains(line, ", set, ")) calls.push_back(line);
    return calls;
}

class SensorctlBackupTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        copySampleDevice();
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/sensorctl-backup-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set before the run below, because spawn() takes this folder both for the program's
        // streams and as its working folder.
        m_strScratch = pattern;
        // The device's first start: every scheme file created.
        ASSERT_EQ(run({"mode"}).status, 0);
    }
    // The error_code form of remove_all() reports a failure without throwing, so the base class
    // still gets to clean up the device folder.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_strScratch, ec);
        DeviceRootTest::TearDown();
    }

    // sensorctl --root <root> --quiet with the arguments, in the scratch folder.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        // The emulator's words, if there are any, come first and the program after them. --root
        // and --quiet stand before the caller's arguments, so these may begin with more global
        // options, such as --trace, and go on with the command.
        std::vector<std::string> argv = split(SENSORCTL_EMULATOR, '|');
        argv.push_back(SENSORCTL_BINARY);
        argv.insert(argv.end(), {"--root", root(), "--quiet"});
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(argv, input);
    }

    std::string scratchFile(const std::string& name) const { return m_strScratch + "/" + name; }
    const std::string& scratch() const { return m_strScratch; }

    // Every file of the device folder with its bytes.
    Files snapshot() const {
        // Holds regular files only, keyed by host path. A change of permissions or a new empty
        // folder does not show in a comparison of two snapshots; a new, missing or altered file
        // does.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root()))
            if (entry.is_regular_file()) files[entry.path().string()] = readHostFile(entry.path().string());
        return files;
    }
    std::string schemeFile(int scheme) const {
        return std::string(kConfigFolder) + "/sensor" + std::to_string(scheme) + ".cfg";
    }
    std::vector<KeyVal> storedTable(int scheme) const { return bytesToTable(readFile(schemeFile(scheme))); }

    // Four schemes that differ from each other and from the factory table.
    void storeDistinctSchemes() {
        // One run does it all. Manual mode comes first, since automatic mode would take the scheme
        // back to the one its window chooses. Each scheme is flushed before the next is selected,
        // because a flush stores the current scheme alone. Manual mode ends with the run: later
        // runs report mode 1 again.
        Outcome r = run({"mode",
                         "0",
                         "--",
                         "scheme",
                         "1",
                         "--",
                         "set",
                         "brightness=21",
                         "contrast=31",
                         "scheme_enable=1",
                         "scheme_start_hour=6",
                         "scheme_end_hour=18",
                         "--",
                         "flush",
                         "--",
                         "scheme",
                         "2",
                         "--",
                         "set",
                         "saturation=12",
                         "expose_mode=4",
                         "--",
                         "flush",
                         "--",
                         "scheme",
                         "3",
                         "--",
                         "set",
                         "sharpness=73",
                         "scheme_start_hour=18",
                         "--",
                         "flush",
                         "--",
                         "scheme",
                         "0",
                         "--",
                         "set",
                         "brightness=64",
                         "--",
                         "flush"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // The text export wrote, read back.
    ordered_json exported(const std::string& name) {
        // The last argument turns exceptions off: a bad text gives a discarded value, which the
        // check below reports together with the text itself. The ordered type keeps members as
        // written, which the export case needs to compare them with the table's order.
        ordered_json doc = ordered_json::parse(readHostFile(scratchFile(name)), nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << readHostFile(scratchFile(name));
        return doc;
    }
    void writeScratch(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // in the file before the next run reads it.
        std::ofstream(scratchFile(name), std::ios::binary) << text;
    }

private:
    Outcome spawn(const std::vector<std::string>& argv, const std::string& input) {
        ProgramPlace at;
        at.scratch = m_strScratch;
        // With this prefix the files of the captured streams have hidden names, so the export case
        // can tell them from what the program itself leaves in the folder.
        at.streamPrefix = ".";
        at.cwd = m_strScratch;
        at.dropped = {"SENSOR_DEVICE_ROOT="};
        return runProgram(argv, input, at);
    }

    std::string m_strScratch;
};

// The snapshot taken before the export is the reference for the whole case. The export must leave
// the device equal to it, the run with other values must make it differ, and the import must bring
// it back, with no file added or lost.
TEST_F(SensorctlBackupTest, ExportThenImportRestoresEveryStoredSchemeByteForByte) {
    storeDistinctSchemes();
    const Files before = snapshot();

    Outcome exp = run({"export", "settings.json"});
    ASSERT_EQ(exp.status, 0) << exp.err;
    EXPECT_EQ(exp.out, "4 schemes exported to settings.json\n");
    EXPECT_EQ(changed(snapshot(), before), kNone) << "an export writes nothing on the device";
    // Replaced whole: nothing but the file is left beside it.
    std::vector<std::string> names;
    // Hidden names are the captured streams of the runs and are skipped, but not when they contain
    // ".tmp": a temporary file left behind under a hidden name would still be listed and fail the
    // comparison.
    for (const auto& entry : fs::directory_iterator(scratch()))
        if (entry.path().filename().string()[0] != '.' || contains(entry.path().filename().string(), ".tmp"))
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});

    // The documented form: every scheme's table, keys by name in table order.
    ordered_json doc = exported("settings.json");
    EXPECT_EQ(doc["format"], "sensor-settings");
    EXPECT_EQ(doc["version"], 1);
    ASSERT_EQ(doc["schemes"].size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ordered_json& s = doc["schemes"][static_cast<size_t>(i)];
        EXPECT_EQ(s["scheme"], i);
        std::vector<KeyVal> file = storedTable(i);
        ASSERT_EQ(s["values"].size(), file.size());
        // Walks the stored table in step with the JSON object, so a value in the wrong place fails
        // even if every value is present. The size check above keeps file[at] within the table.
        size_t at = 0;
        for (auto it = s["values"].begin(); it != s["values"].end(); ++it, ++at) {
            EXPECT_EQ(it.value().get<int32_t>(), file[at].value) << it.key();
            if (file[at].key == KEY_BRIGHTNESS) {
                EXPECT_EQ(it.key(), "KEY_BRIGHTNESS");
            }
        }
    }
    EXPECT_EQ(doc["schemes"][1]["values"]["KEY_SCHEME_START_HOUR"], 6);
    EXPECT_EQ(doc["schemes"][2]["values"]["KEY_EXPOSE_MODE"], 4);
    // "-" is standard output, the same text.
    Outcome out = run({"export", "-"});
    EXPECT_EQ(out.out, readHostFile(scratchFile("settings.json")));

    // Other values everywhere, stored.
    Outcome modified =
        run({"mode",  "0",     "--",     "scheme", "2",  "--",  "set",           "saturation=90", "scheme_end_hour=12",
             "--",    "flush", "--",     "scheme", "3",  "--",  "set",           "sharpness=5",   "--",
             "flush", "--",    "scheme", "0",      "--", "set", "brightness=10", "contrast=11",   "--",
             "flush"});
    ASSERT_EQ(modified.status, 0) << modified.err;
    // Without this check the comparison after the import would also hold if the run above had
    // stored nothing. Scheme 1 is not touched by that run, yet the import reports storing it too:
    // it writes all four.
    ASSERT_NE(changed(snapshot(), before), kNone);

    // The get is joined to the import in one run, so it shows the values that the running
    // controller holds after the import and not those a fresh start would read from flash.
    Outcome imp = run({"--trace", "import", "settings.json", "--", "get", "brightness", "contrast"});
    ASSERT_EQ(imp.status, 0) << imp.err;
    EXPECT_EQ(changed(snapshot(), before), kNone) << "every scheme file as it was at the export";
    std::string results;
    for (const std::string& line : lines(imp.out))
        if (line.rfind("trace: ", 0) != 0) results += line + "\n";
    EXPECT_EQ(results,
              "scheme 0 stored\nscheme 1 stored\nscheme 2 stored\nscheme 3 stored\n"
              "4 schemes imported from settings.json\nKEY_BRIGHTNESS = 64\nKEY_CONTRAST = 50\n");
    // The current scheme's values reached the library: the last brightness
    // and contrast sent are scheme 0's of the file.
    std::string lastBrightness, lastContrast;
    // The start of the controller sends values too, so a key can occur several times in the trace.
    // Each match overwrites the one before, and what remains is the value the library was left
    // with.
    for (const std::string& call : setCalls(imp.out)) {
        if (contains(call, "KEY_BRIGHTNESS")) lastBrightness = call;
        if (contains(call, "KEY_CONTRAST")) lastContrast = call;
    }
    EXPECT_EQ(lastBrightness, "trace: ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 64) = 0");
    EXPECT_EQ(lastContrast, "trace: ia_ioctrl(0x931 KEY_CONTRAST, set, 50) = 0");
    // The mode of before is back.
    EXPECT_EQ(run({"mode"}).out, "mode 1 (automatic)\n");
}

// One way to spoil a good document. The change is made on a fresh copy, and the error is compared
// with the whole of standard error, so a second line would fail the case.
struct BadImport {
    const char* what;
    std::function<void(ordered_json&)> change;
    std::string error;  // the one line on standard error
};

// Many of the faults sit in the last scheme on purpose: an import that stored schemes while still
// reading the file would have written schemes 0 to 2 before it met the fault, and the snapshot
// would show it.
TEST_F(SensorctlBackupTest, AnInvalidImportChangesNothingAndSendsNothing) {
    storeDistinctSchemes();
    ASSERT_EQ(run({"export", "good.json"}).status, 0);
    const std::string good = readHostFile(scratchFile("good.json"));
    // A later state that the file would change.
    ASSERT_EQ(run({"set", "brightness=9", "--", "flush"}).status, 0);
    const Files before = snapshot();
    Outcome idle = run({"--trace", "mode"});
    ASSERT_EQ(idle.status, 0);
    // What a start sends by itself: the trace of a command that sends nothing, cut off before that
    // command's own result. The outputs below must begin with it and hold nothing more.
    const std::string init = idle.out.substr(0, idle.out.rfind("mode 1 (automatic)\n"));
    ASSERT_FALSE(setCalls(init).empty());

    const std::string head = "sensorctl: import: bad.json: ";
    const std::string tail = "; nothing was imported\n";
    // 4294967346 is 2^32 + 50: cut to 32 bits it would be 50, a valid contrast, so the case passes
    // only if the size is checked before the value is narrowed.
    const std::vector<BadImport> cases = {
        {"one value out of range in the last scheme",
         [](ordered_json& d) { d["schemes"][3]["values"]["KEY_BRIGHTNESS"] = 101; },
         head + "scheme 3: KEY_BRIGHTNESS=101 is out of range: KEY_BRIGHTNESS takes 0 to 100" + tail},
        {"a menu value that is no choice in the last scheme",
         [](ordered_json& d) { d["schemes"][3]["values"]["KEY_EXPOSE_MODE"] = 5; },
         head +
             "scheme 3: KEY_EXPOSE_MODE=5 is not one of the choices: KEY_EXPOSE_MODE takes 0 (Auto), 1 (Shutter "
             "priority), 2 (Gain priority), 3 (Iris priority), 4 (Manual)" +
             tail},
        {"a newer version", [](ordered_json& d) { d["version"] = 2; },
         head + "version 2 is not one this sensorctl reads (version 1)" + tail},
        {"no version", [](ordered_json& d) { d.erase("version"); },
         head + "'version' must be an integer (this sensorctl reads version 1)" + tail},
        {"another format", [](ordered_json& d) { d["format"] = "sensor-style"; },
         head + "not a settings file: 'format' must be \"sensor-settings\"" + tail},
        {"an unknown key in the last scheme", [](ordered_json& d) { d["schemes"][3]["values"]["KEY_HUE"] = 1; },
         head + "scheme 3: unknown key 'KEY_HUE' (not a parameter of the scheme table)" + tail},
        {"a key of the map outside the table", [](ordered_json& d) { d["schemes"][3]["values"]["0x603"] = 1; },
         head + "scheme 3: unknown key '0x603' (not a parameter of the scheme table)" + tail},
        {"an unknown field", [](ordered_json& d) { d["mode"] = 0; },
         head + "unknown field 'mode' (a settings file has format, version and schemes)" + tail},
        {"an unknown field of a scheme", [](ordered_json& d) { d["schemes"][2]["name"] = "night"; },
         head + "scheme 2: unknown field 'name' (a scheme has scheme and values)" + tail},
        {"a key missing", [](ordered_json& d) { d["schemes"][3]["values"].erase("KEY_CONTRAST"); },
         head + "scheme 3: KEY_CONTRAST is missing (every key of the table is needed)" + tail},
        {"a key given twice by two names", [](ordered_json& d) { d["schemes"][3]["values"]["brightness"] = 50; },
         head + "scheme 3: KEY_BRIGHTNESS given twice ('brightness')" + tail},
        {"a value that is no integer", [](ordered_json& d) { d["schemes"][3]["values"]["KEY_CONTRAST"] = "50"; },
         head + "scheme 3: KEY_CONTRAST: the value must be an integer of 32 bits" + tail},
        {"a value beyond 32 bits", [](ordered_json& d) { d["schemes"][3]["values"]["KEY_CONTRAST"] = 4294967346LL; },
         head + "scheme 3: KEY_CONTRAST: the value must be an integer of 32 bits" + tail},
        {"one scheme fewer than the device", [](ordered_json& d) { d["schemes"].erase(3); },
         head + "the file holds 3 schemes, the device has 4" + tail},
        {"schemes out of order", [](ordered_json& d) { std::swap(d["schemes"][2], d["schemes"][3]); },
         head + "schemes[2]: 'scheme' must be 2 (the schemes in order, from 0)" + tail},
        {"a window across midnight in the last scheme",
         [](ordered_json& d) {
             // The start is 22 * 60 = 1320 minutes and the end 6 * 60 = 360. Each hour is within
             // its own range, so only the check of the two together can refuse them.
             d["schemes"][3]["values"]["KEY_SCHEME_START_HOUR"] = 22;
             d["schemes"][3]["values"]["KEY_SCHEME_END_HOUR"] = 6;
         },
         head +
             "scheme 3: window 22:00-06:00 does not start before it ends (507); a window cannot cross midnight: "
             "split it into 22:00-24:00 and 00:00-06:00 (two schemes)" +
             tail},
    };
    for (const BadImport& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed anew each time, so that the change of one case does not carry over to the next.
        ordered_json doc = ordered_json::parse(good);
        c.change(doc);
        writeScratch("bad.json", doc.dump(2));
        Outcome r = run({"--trace", "import", "bad.json"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.error);
        // Has to stop the case on failure: substr() on the next line throws if the output is
        // shorter than the start's trace.
        ASSERT_EQ(r.out.compare(0, init.size(), init), 0) << r.out;
        EXPECT_EQ(r.out.substr(init.size()), "") << "nothing reaches the image-algorithm library";
        EXPECT_EQ(changed(snapshot(), before), kNone) << "nothing reaches flash";
    }
    // Texts that no JSON value can stand for, and no settings file at all.
    std::string twice = good;
    // rfind() finds the last scheme's contrast, and the second one goes in as text in front of it,
    // because a JSON object in memory cannot hold the same key twice.
    twice.insert(twice.rfind("\"KEY_CONTRAST\""), "\"KEY_CONTRAST\": 50,\n        ");
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"{\"format\": \"sensor-settings\", \"format\": \"sensor-settings\"}",
         head + "'format' is given twice in one object" + tail},
        {twice, head + "scheme 3: 'KEY_CONTRAST' is given twice in one object" + tail},
        {"{\"format\": ", head +
                              "not JSON: parse error at line 1, column 12: syntax error while parsing value - "
                              "unexpected end of input; expected '[', '{', or a literal" +
                              tail},
        {"[]", head + "not a settings file (a JSON object with format, version and schemes)" + tail},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.first);
        writeScratch("bad.json", t.first);
        Outcome r = run({"--trace", "import", "bad.json"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, t.second);
        // The smaller of the two lengths keeps substr() from throwing when the output is shorter
        // than the start's trace.
        EXPECT_EQ(r.out.substr(std::min(init.size(), r.out.size())), "");
        EXPECT_EQ(changed(snapshot(), before), kNone);
    }
    // A file that cannot be opened ends with status 1, while a file that was read and refused for
    // its content ends with 2.
    Outcome missing = run({"import", "nowhere.json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "sensorctl: import: cannot open nowhere.json: No such file or directory; nothing was imported\n");
    EXPECT_EQ(changed(snapshot(), before), kNone);
}

TEST_F(SensorctlBackupTest, AnImportThatFailsHalfWaySaysWhatWasStoredAndFails) {
    storeDistinctSchemes();
    ASSERT_EQ(run({"export", "settings.json"}).status, 0);
    const std::vector<KeyVal> exported0 = storedTable(0), exported1 = storedTable(1);
    // Moves schemes 0 and 1 away from the exported state. If they stayed as exported, finding them
    // equal to it at the end would not show that the import wrote them.
    ASSERT_EQ(run({"mode", "0", "--", "scheme", "1", "--", "set", "brightness=2", "--", "flush", "--", "scheme", "0",
                   "--", "set", "brightness=3", "--", "flush"})
                  .status,
              0);
    const std::string third = readFile(schemeFile(3));
    // Scheme 2's file cannot be replaced: a folder that is not empty stands in its place.
    removeFile(schemeFile(2));
    // The scheme file is removed first because a folder cannot be created where a regular file
    // stands. The document itself is valid, so the import passes its checks, stores schemes 0 and
    // 1, and stops at the write of scheme 2 without going on to 3.
    fs::create_directories(hostPath(schemeFile(2)) + "/in-the-way");

    Outcome r = run({"import", "settings.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "scheme 0 stored\nscheme 1 stored\n");
    EXPECT_TRUE(contains(r.err, "sensorctl: import: scheme 2: its file " + hostPath(schemeFile(2)) +
                                    " could not be written: Is a directory (-1); nothing stored"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "; stored: schemes 0 and 1; not stored: schemes 2 and 3 (their files are unchanged)\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "imported")) << r.err;
    EXPECT_EQ(tableBytes(storedTable(0)), tableBytes(exported0));
    EXPECT_EQ(tableBytes(storedTable(1)), tableBytes(exported1));
    EXPECT_EQ(readFile(schemeFile(3)), third);
}

TEST_F(SensorctlBackupTest, CopySchemeStoresTheTableWithTheTargetsWindowUnlessAsked) {
    storeDistinctSchemes();
    const Files before = snapshot();
    const std::vector<KeyVal> one = storedTable(1), two = storedTable(2);
    ASSERT_NE(tableBytes(one), tableBytes(two));

    Outcome r = run({"--trace", "copy-scheme", "1", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "scheme 1 copied into scheme 2 and stored (window 00:00-24:00, its own, kept)");
    std::vector<KeyVal> expected = one;
    // The first five records of a table are the scheme keys: enable, start hour and minute, end
    // hour and minute. The copy keeps all five of the target, so scheme 2 also stays disabled
    // although scheme 1 is enabled.
    for (size_t i = 0; i < 5; ++i) expected[i] = two[i];
    EXPECT_EQ(readFile(schemeFile(2)), tableBytes(expected));
    EXPECT_EQ(changed(snapshot(), before), std::vector<std::string>{hostPath(schemeFile(2))})
        << "only scheme 2's file changes";
    // Scheme 0 is current again, with its own values applied.
    EXPECT_EQ(run({"scheme"}).out, "scheme 0\n");

    // --window: the whole table, byte for byte.
    r = run({"copy-scheme", "--window", "1", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "scheme 1 copied into scheme 3 and stored (window 06:00-18:00 of scheme 1)\n");
    EXPECT_EQ(readFile(schemeFile(3)), readFile(schemeFile(1)));

    const Files now = snapshot();
    // Scheme 4, the factory table, may be the source of a copy but not its target, so "5 1" is out
    // of range while "1 4" gets a message of its own. All of these end with status 2 and leave the
    // device as it was.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"copy-scheme", "1", "1"}, "sensorctl: copy-scheme: scheme 1 onto itself: give two different schemes\n"},
        {{"copy-scheme", "5", "1"}, "sensorctl: copy-scheme: scheme 5 out of range 0 to 4 (4 is the factory table)\n"},
        {{"copy-scheme", "1", "-1"},
         "sensorctl: copy-scheme: scheme -1 out of range 0 to 4 (4 is the factory table)\n"},
        {{"copy-scheme", "1", "4"},
         "sensorctl: copy-scheme: scheme 4 is the factory table, which takes no copy: give 0 to 3\n"},
        {{"copy-scheme", "one", "2"}, "sensorctl: copy-scheme: 'one' is not a scheme number\n"},
        {{"copy-scheme", "1"}, "sensorctl: copy-scheme: missing argument (usage: copy-scheme [--window] A B)\n"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.second);
        Outcome o = run(c.first);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.second);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(changed(snapshot(), now), kNone);
    }
}

TEST_F(SensorctlBackupTest, CopyFromTheFactoryTableGivesItsValuesWithTheTargetsWindow) {
    storeDistinctSchemes();
    const std::vector<KeyVal> one = storedTable(1);
    Outcome r = run({"copy-scheme", "4", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "the factory table copied into scheme 1 and stored (window 06:00-18:00, its own, kept)\n");
    // A value the factory table holds, the window scheme 1's own.
    std::vector<KeyVal> now = storedTable(1);
    ASSERT_EQ(now.size(), one.size());
    for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(now[i].key);
        // storeDistinctSchemes() gave scheme 1 the window 06:00-18:00, a brightness of 21 and a
        // contrast of 31. After the copy the five window records are still its own, and the other
        // two are at the factory's 50.
        if (i < 5) {
            EXPECT_EQ(now[i].value, one[i].value);
        }
        if (now[i].key == KEY_BRIGHTNESS || now[i].key == KEY_CONTRAST) {
            EXPECT_EQ(now[i].value, 50);
        }
    }
}

TEST_F(SensorctlBackupTest, StandardInputTakesTheTextExceptInTheShell) {
    storeDistinctSchemes();
    const std::string text = run({"export", "-"}).out;
    // Makes schemes 1 and 2 take over values of scheme 0, so that the import has something to
    // restore; the next line confirms that the export text really changed.
    ASSERT_EQ(run({"copy-scheme", "--window", "0", "1", "--", "copy-scheme", "0", "2"}).status, 0);
    ASSERT_NE(run({"export", "-"}).out, text);
    Outcome r = run({"import", "-"}, text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "4 schemes imported from standard input");
    EXPECT_EQ(run({"export", "-"}).out, text);
    const Files before = snapshot();
    Outcome shell = run({"shell"}, "import -\n");
    EXPECT_EQ(shell.status, 2);
    EXPECT_EQ(shell.err,
              "sensorctl: import: '-' cannot be read inside the shell: its commands come from standard input\n");
    EXPECT_EQ(changed(snapshot(), before), kNone);
}

TEST_F(SensorctlBackupTest, EachCommandHasItsHelpAndTheProgramsHelpListsThem) {
    Outcome help = run({"--help"});
    for (const char* name : {"export", "import", "copy-scheme"}) {
        SCOPED_TRACE(name);
        // The line start and the space after the name make this match the command's own entry in
        // the list and not a mention of the word elsewhere.
        EXPECT_TRUE(contains(help.out, std::string("\n  ") + name + " ")) << help.out;
        Outcome own = run({name, "--help"});
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.out.rfind(std::string("usage: sensorctl [OPTIONS] ") + name, 0), 0u) << own.out;
    }
    EXPECT_TRUE(contains(run({"export", "--help"}).out, "\"sensor-settings\""));
}

TEST_F(SensorctlBackupTest, AnExportThatCannotBeWrittenFailsAndLeavesNoTemporary) {
    // A folder that is not empty in the file's place: the rename fails.
    fs::create_directories(scratchFile("in-the-way/x"));
    Outcome r = run({"export", "in-the-way"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sensorctl: export: cannot write in-the-way: Is a directory; nothing exported\n");
    EXPECT_EQ(r.out, "");
    for (const auto& entry : fs::directory_iterator(scratch()))
        EXPECT_FALSE(contains(entry.path().filename().string(), ".tmp")) << entry.path();
    // The failed rename must leave what stood in the file's place untouched, with its content.
    EXPECT_TRUE(fs::is_directory(scratchFile("in-the-way/x")));
    Outcome none = run({"export", "no-such-folder/x.json"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "sensorctl: export: cannot create a file in no-such-folder: No such file or directory; nothing "
              "exported\n");
}

#else

// Keeps the suite visible as skipped in a build without the tool. It is a plain TEST because the
// fixture class is not compiled in this branch.
TEST(SensorctlBackupTest, NotBuilt) { GTEST_SKIP() << "sensorctl is not built (SNS_BUILD_TOOLS=OFF)"; }

#endif

}  // namespace
