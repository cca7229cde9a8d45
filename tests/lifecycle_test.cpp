// The controller's life cycle on a copy of the sample device tree, through
// its public operations: what reaches the image-algorithm library and the
// video module, and what lands on flash.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ControllerFixture.h"
#include "KeyCmdMapRows.h"
#include "SensorReport.h"

namespace {

const char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
const char kStyleFile[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
// The length 4 is needed because the text holds zero bytes: built from the plain literal, the
// string would end after the first byte. The four bytes are the number 8, low byte first.
const std::string kVersion8("\x08\x00\x00\x00", 4);
const char kWarning[] =
    "check the sensor version,   local(%u) --> libsensordll.so(8), source the cmd: rm -rf "
    "/mnt/mtd/code/config*/sensor*\n";

// Fills the stored version into the one %u of kWarning; the 8 on the library's side is plain text.
// The finished line is well under 256 characters even with a ten-digit number, so snprintf does
// not cut it.
std::string warningFor(unsigned stored) {
    char sz[256];
    snprintf(sz, sizeof(sz), kWarning, stored);
    return sz;
}

// Looks for the pair anywhere in the list. Order, repeats and a later send of another value for
// the same command do not matter, so tests that need an exact sequence compare the whole list
// instead.
bool sentContains(const SentList& list, uint32_t cmd, int32_t value) {
    for (const auto& s : list)
        if (s.first == cmd && s.second == value) return true;
    return false;
}

// Counts the one-second waits of the sensor pass.
class PassCounter {
public:
    void install() {
        // The observer runs on whichever thread waits and keeps a pointer to this counter, so it
        // has to be taken out before the counter goes away. Waits of any length other than 1000000
        // microseconds are passed over.
        HostClock::setWaitObserver([this](long long us) {
            if (us != 1000000) return;
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nPasses;
            m_cond.notify_all();
        });
    }
    // True once `more` further passes have begun.
    bool waitFor(long more) {
        // The target is counted from the moment of the call: with 2 passes seen so far, waitFor(3)
        // returns once the count is 5. If the passes stop coming it gives up after 60 seconds and
        // returns false.
        std::unique_lock<std::mutex> lock(m_mutex);
        long target = m_nPasses + more;
        return m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return m_nPasses >= target; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex, since the sensor thread adds to it while the test thread reads it.
    long m_nPasses = 0;
};

class LifecycleTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useSampleDevice();
    }
    // The order matters: uinit stops the sensor thread first, so no wait can still reach the
    // observer, and through it the passes member, when the observer is removed. Tests that have
    // already called uinit simply call it twice.
    void TearDown() override {
        c.uinit();
        HostClock::setWaitObserver(nullptr);
        ControllerFixture::TearDown();
    }
    int32_t param(int key) {
        // An unlikely start value: if getParameter fails and leaves v alone, the caller's
        // comparison fails too, beside the report that names the key.
        int v = -12345;
        EXPECT_TRUE(c.getParameter(key, v)) << key;
        return v;
    }
    // Comes up once, then leaves everything on flash behind.
    void firstStart() {
        // ASSERT_TRUE leaves only this helper on failure, not the calling test, which then goes on
        // without the files.
        ASSERT_TRUE(c.init(config()));
        c.uinit();
    }

    // Counts nothing until a test calls install(). It lives in the fixture so that it outlasts the
    // observer that TearDown removes.
    PassCounter passes;
};

// Reads the controller's inner state, such as its table pointers and flags, which the public calls
// do not hand out.
typedef ISensorControllerTestAccess A;

TEST_F(LifecycleTest, ConstructedObjectHoldsNothingAndItsThreadWaits) {
    EXPECT_EQ(-1, A::curScheme(c));
    EXPECT_EQ(-1, A::lastScheme(c));
    EXPECT_EQ(1, A::paramMode(c));
    EXPECT_EQ(nullptr, A::rows(c));
    EXPECT_EQ(nullptr, A::fctRow(c));
    EXPECT_EQ(nullptr, A::scratch(c));
    EXPECT_EQ(nullptr, A::lprTable(c));
    EXPECT_EQ(nullptr, A::keyCmdMap(c));
    EXPECT_EQ(0u, A::keyValSum(c));
    // The library's own version is there from construction on; init compares the number in the
    // version file with it.
    EXPECT_EQ(8u, A::version(c));
    EXPECT_EQ(nullptr, A::video(c));
    EXPECT_EQ(0u, A::flags(c));
    EXPECT_EQ(255, A::lastSchedule(c));
    EXPECT_FALSE(A::lprMode(c));
    ASSERT_NE(nullptr, A::thread(c));
    EXPECT_EQ("SensorThread", A::thread(c)->name());
    EXPECT_FALSE(A::thread(c)->isRunning());
    EXPECT_EQ(0, c.getSensorStatus());
    // One destroyed without ever running reports nothing and sends nothing.
    std::string out = captureStdout([] { ISensorController other; });
    EXPECT_EQ("", out);
    EXPECT_TRUE(iasim::journal().empty());
}

// Init and reset each print their trace lines in a set order. The debug sign has to be written
// before init for the lines to appear.
TEST_F(LifecycleTest, InitAndResetAreTraced) {
    setDebugSign("6\n");
    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    size_t nCount = out.find("fun:init line:");
    // The search goes on from the first hit. If the first text is missing, nCount is npos and this
    // search finds nothing either, so the one check below covers both texts.
    nCount = out.find("m_nKeyValNum(" + std::to_string(A::keyValSum(c)) + ")\n\033[0m", nCount);
    size_t nDone = out.find("ISensorController::initSensor  success\n\033[0m");
    EXPECT_NE(std::string::npos, nCount) << out;
    EXPECT_NE(std::string::npos, nDone) << out;
    EXPECT_LT(nCount, nDone) << out;
    ASSERT_EQ(0, A::curScheme(c));

    out = captureStdout([&] { EXPECT_TRUE(c.resetParameters()); });
    size_t nReset = out.find("fun:resetParameters line:");
    nReset = out.find("resetting\n\033[0m", nReset);
    // Reset leaves scheme 0 for row 4, the factory row, which lies just after the four stored
    // schemes 0 to 3.
    size_t nSwitch = out.find("switch_to(): 0 -> 4\n\033[0m");
    EXPECT_NE(std::string::npos, nReset) << out;
    EXPECT_NE(std::string::npos, nSwitch) << out;
    EXPECT_LT(nReset, nSwitch) << out;
}

// The thread already runs, held in its first wait, so init cannot start it:
// a failed check, and init goes on to the end.
TEST_F(LifecycleTest, ThreadThatDoesNotStartIsReportedAndInitGoesOn) {
    std::mutex mutex;
    std::condition_variable cond;
    bool bRelease = false;
    GThread* pThread = A::thread(c);
    // Only the controller's own thread is held. Waits on the test thread return at once, so init
    // can do its first pass while the other thread stands still.
    HostClock::setWaitObserver([&](long long) {
        if (GThread::current() != pThread) return;
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return bRelease; });
    });
    ASSERT_TRUE(pThread->start());

    std::string out = captureStdout([&] { EXPECT_TRUE(c.init(config())); });
    EXPECT_EQ(1, failedChecks(out, "m_pSensorThread->start()"));
    // Its detail is empty.
    EXPECT_NE(std::string::npos,
              out.find("m_pSensorThread->start()   ~~~Assertion failed.\n\033[0m\033[0m\033[31m\033[0m"))
        << out;
    EXPECT_EQ(1, c.getSensorStatus());
    EXPECT_EQ(static_cast<u32>(ready_flag), A::flags(c));
    EXPECT_EQ(0, A::curScheme(c));
    // The sensor thread is still held here, so this send came from the pass that init runs on the
    // caller's thread.
    EXPECT_TRUE(sentContains(sent(), 0x22, 50));

    {
        // The release has to come before uinit, because the thread cannot end while it is held in
        // the observer.
        std::lock_guard<std::mutex> lock(mutex);
        bRelease = true;
    }
    cond.notify_all();
    c.uinit();
    // The observer refers to this test's local mutex, condition and flag. It is removed here
    // because TearDown runs only after they are gone.
    HostClock::setWaitObserver(nullptr);
    EXPECT_FALSE(pThread->isRunning());
}

TEST_F(LifecycleTest, FirstStartWithNoFiles) {
    // Set before init so that the notifications of the first pass are recorded.
    c.setVideoStreamModule(&video);
    EXPECT_EQ(0, c.getSensorStatus());
    ASSERT_TRUE(c.init(config()));
    EXPECT_EQ(1, c.getSensorStatus());

    // Every scheme from the factory defaults; only scheme 0 starts enabled.
    std::vector<KeyVal> factory = fileTable(1);
    // At least ten records are needed before the fixed positions below are read; records 0 to 4
    // are the scheme keys.
    ASSERT_GE(factory.size(), 10u);
    const u32 kWindowKeys[] = {KEY_SCHEME_ENABLE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
                               KEY_SCHEME_END_MIN};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(kWindowKeys[i], factory[i].key);
    EXPECT_EQ(0, factory[0].value);
    EXPECT_EQ(24, valueOf(factory, KEY_SCHEME_END_HOUR));
    EXPECT_EQ(50, valueOf(factory, KEY_BRIGHTNESS));
    std::vector<KeyVal> scheme0 = factory;
    // Record 0 is KEY_SCHEME_ENABLE, so the file expected for scheme 0 is the factory table with
    // this one value turned from 0 to 1.
    scheme0[0].value = 1;
    EXPECT_EQ(tableBytes(scheme0), readFile(schemeFile(0)));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(tableBytes(factory), readFile(schemeFile(i))) << i;
    // The factory row is kept in memory only: with max_scheme 4 the files are those of schemes 0
    // to 3.
    EXPECT_FALSE(fileExists(schemeFile(4)));
    EXPECT_EQ(kVersion8, readFile(kVersionFile));

    // The factory row itself keeps the scheme disabled.
    c.setParamMode(0);
    // Scheme number 4 selects the factory row, so param() then reads factory values. Going back to
    // 0 shows that the enabled flag belongs to scheme 0 alone.
    ASSERT_TRUE(c.setParamScheme(4));
    EXPECT_EQ(0, param(KEY_SCHEME_ENABLE));
    ASSERT_TRUE(c.setParamScheme(0));
    EXPECT_EQ(1, param(KEY_SCHEME_ENABLE));

    // Scheme 0 was applied whole in the first pass; scheme keys never go out.
    int nScheme = -1;
    EXPECT_TRUE(c.getParamScheme(nScheme));
    EXPECT_EQ(0, nScheme);
    // Taken after the switches to row 4 and back, so the check on the scheme keys covers what
    // those switches sent as well as the first pass.
    SentList all = sent();
    EXPECT_TRUE(sentContains(all, 0x22, 50));
    EXPECT_TRUE(sentContains(all, 0x931, 50));
    EXPECT_TRUE(sentContains(all, 0x55, 50));  // KEY_IRIS_SIZE goes out as 0x55
    for (const auto& s : all) EXPECT_TRUE(s.first < 8000 || s.first > 8004) << s.first;
    EXPECT_EQ(50, iasim::value(0x22));
    EXPECT_TRUE(getshowWDRFalg());

    // The video module heard the keys it takes part in, WDR inside its bracket.
    typedef std::pair<int, int> Note;
    std::vector<Note> notes = video.notifications();
    // Gives the position of a notification, or notes.size() when it is absent, so a result below
    // the size means that it was heard.
    auto at = [&](const Note& n) { return std::find(notes.begin(), notes.end(), n) - notes.begin(); };
    long nWdr = at(Note(KEY_WDR_MODE, 0));
    ASSERT_LT(nWdr, static_cast<long>(notes.size()));
    // At least one notification has to come before the WDR one, or the read at nWdr - 1 would fall
    // in front of the list.
    ASSERT_GE(nWdr, 1);
    EXPECT_EQ(Note(KEY_WDR_CHANGE_STATE, 0), notes[nWdr - 1]);
    EXPECT_EQ(Note(KEY_WDR_CHANGE_STATE, 1), notes[nWdr + 1]);
    EXPECT_LT(at(Note(KEY_ANTI_SHAKE_SWITCH, 0)), static_cast<long>(notes.size()));
    EXPECT_LT(at(Note(KEY_MIRROR, 0)), static_cast<long>(notes.size()));
}

// The enabled flag does not come from the style: with 1 written there, init still stores 1 for
// scheme 0 and 0 for schemes 1 to 3, and the factory row reads 0.
TEST_F(LifecycleTest, FirstStartDisablesTheFactoryRowWhateverTheStyleSays) {
    const std::string kOff = "<param id=\"8000\" name=\"Scheme enabled\" type=\"combo\" value=\"0\">";
    std::string style = readFile(kStyleFile);
    size_t at = style.find(kOff);
    // Without this check a change in the sample style would make the replacement fail far from its
    // cause.
    ASSERT_NE(std::string::npos, at);
    style.replace(at, kOff.size(), "<param id=\"8000\" name=\"Scheme enabled\" type=\"combo\" value=\"1\">");
    writeFile(kStyleFile, style);

    ASSERT_TRUE(c.init(config()));
    EXPECT_EQ(1, fileTable(0).at(0).value);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(0, fileTable(i).at(0).value) << i;
    c.setParamMode(0);
    ASSERT_TRUE(c.setParamScheme(4));
    EXPECT_EQ(0, param(KEY_SCHEME_ENABLE));
}

// Moves the style's scheme tab to the end of the file. The tables must still begin with the five
// scheme keys, and init reports the wrong order once while it puts it right.
TEST_F(LifecycleTest, SchemeKeysListedLastAreMovedToTheHead) {
    std::string style = readFile(kStyleFile);
    size_t begin = style.find("    <tab key=\"scheme\"");
    size_t end = style.find("</tab>\n", begin);
    ASSERT_NE(std::string::npos, begin);
    ASSERT_NE(std::string::npos, end);
    // Takes the closing tag and its line end along, so that the whole tab is cut out and put back
    // in one piece.
    end += strlen("</tab>\n");
    std::string tab = style.substr(begin, end - begin);
    style.erase(begin, end - begin);
    // The place is looked up after the cut, since erasing the tab has moved everything behind it
    // forward.
    style.insert(style.rfind("</style>"), tab);
    writeFile(kStyleFile, style);

    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    EXPECT_TRUE(failedChecksAre(out, {{"schemeKeysLead(nPos)", 1}})) << out;
    std::vector<KeyVal> stored = fileTable(0);
    const u32 kWindowKeys[] = {KEY_SCHEME_ENABLE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
                               KEY_SCHEME_END_MIN};
    ASSERT_GE(stored.size(), 10u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(kWindowKeys[i], stored[i].key) << i;
    // The rest keep the style's order.
    EXPECT_EQ(KEY_BRIGHTNESS, stored[5].key);
    EXPECT_EQ(KEY_SATURATION, stored[6].key);

    // A new window is checked and stored like any other.
    ASSERT_EQ(0, c.setParameter(KEY_SCHEME_START_HOUR, 8, true));
    ASSERT_EQ(0, c.setParameter(KEY_SCHEME_END_HOUR, 18, true));
    EXPECT_EQ(SNS_SUCCESS, c.flush());
    std::vector<KeyVal> expect = stored;
    // Records 1 and 3 are the start and end hour, so the expected file differs from the first one
    // in just these two values.
    expect[1].value = 8;
    expect[3].value = 18;
    EXPECT_EQ(tableBytes(expect), readFile(schemeFile(0)));
    // A single key is accepted on its own, and the window is judged as a whole at flush: start
    // hour 23 against end hour 18 is taken here and refused there with 507.
    ASSERT_EQ(0, c.setParameter(KEY_SCHEME_START_HOUR, 23, true));
    EXPECT_EQ(507, c.flush());
}

// A device updated from a library that kept the scheme keys where the
// style lists them: its stored tables hold the same keys in another order,
// are read by key into the table's order, keep their settings and can be
// stored again.
TEST_F(LifecycleTest, SchemeFileInAnOlderRecordOrderIsReadByKey) {
    firstStart();
    std::vector<KeyVal> current = fileTable(0);
    ASSERT_GE(current.size(), 10u);
    setValueIn(current, KEY_BRIGHTNESS, 61);
    setValueIn(current, KEY_SCHEME_ENABLE, 1);
    setValueIn(current, KEY_SCHEME_START_HOUR, 8);
    setValueIn(current, KEY_SCHEME_END_HOUR, 18);
    // The window keys last, as the older files have them.
    std::vector<KeyVal> older(current.begin() + 5, current.end());
    older.insert(older.end(), current.begin(), current.begin() + 5);
    writeFile(schemeFile(0), tableBytes(older));

    // Noon lies inside the stored window from 8 to 18 hours, so the choice by time settles on
    // scheme 0.
    HostClock::setVirtualTime(12, 0);
    ASSERT_TRUE(c.init(config()));
    EXPECT_EQ(61, param(KEY_BRIGHTNESS));
    EXPECT_EQ(18, param(KEY_SCHEME_END_HOUR));
    int nScheme = -1;
    c.getParamScheme(nScheme);
    EXPECT_EQ(0, nScheme);
    EXPECT_EQ(SNS_SUCCESS, c.flush());
    // The file now has the records in the table's order again, with the changed settings kept: it
    // equals current, not older.
    EXPECT_EQ(tableBytes(current), readFile(schemeFile(0)));
}

TEST_F(LifecycleTest, FirstPassWaitsItsSecondThenTheThreadRuns) {
    passes.install();
    ASSERT_TRUE(c.init(config()));
    // Waits seen before this call do not count towards the three, so the passes have to come from
    // the thread that keeps running after init.
    EXPECT_TRUE(passes.waitFor(3));
    c.uinit();
    // Stopped: a host call after it finds no thread and no tables.
    EXPECT_EQ(1, c.getSensorStatus());
}

// One state of the version file before init. The field reported is the number the warning is
// expected to give as the stored version.
struct VersionCase {
    const char* name;
    bool hasVersionFile;
    std::string bytes;
    unsigned reported;
};

// Any stored version other than 8 makes init write all schemes anew. A missing file counts as 0,
// and so does a short one: the two bytes 08 00 are not taken for version 8.
TEST_F(LifecycleTest, WrongVersionRecreatesEveryScheme) {
    const VersionCase cases[] = {
        {"stored version 7", true, std::string("\x07\x00\x00\x00", 4), 7},
        {"no version file", false, "", 0},
        {"short version file", true, std::string("\x08\x00", 2), 0},
    };
    for (const VersionCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        firstStart();
        std::vector<KeyVal> fresh0 = fileTable(0);
        std::vector<KeyVal> fresh2 = fileTable(2);
        // Both files get scheme 2's table with brightness 77. If either survived init, its bytes
        // would differ from the fresh table, and for scheme 0 in the enabled flag as well.
        std::vector<KeyVal> changed = fresh2;
        setValueIn(changed, KEY_BRIGHTNESS, 77);
        writeFile(schemeFile(0), tableBytes(changed));
        writeFile(schemeFile(2), tableBytes(changed));
        // Lies in the same folder, but its name does not begin with "sensor", so it has to outlive
        // the removal of the scheme files.
        writeFile("/mnt/mtd/code/config_file/notes.txt", "kept");
        if (tc.hasVersionFile) {
            writeFile(kVersionFile, tc.bytes);
        } else {
            removeFile(kVersionFile);
        }
        setDebugSign("4\n");
        // Drops what the first start sent, so that the brightness of 50 found below was sent by
        // the init under test.
        iasim::clearJournal();
        std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
        clearDebugSign();

        EXPECT_NE(std::string::npos, out.find(warningFor(tc.reported))) << out;
        EXPECT_EQ(tableBytes(fresh0), readFile(schemeFile(0)));
        EXPECT_EQ(tableBytes(fresh2), readFile(schemeFile(2)));
        EXPECT_EQ(kVersion8, readFile(kVersionFile));
        EXPECT_EQ("kept", readFile("/mnt/mtd/code/config_file/notes.txt"));
        EXPECT_EQ(50, param(KEY_BRIGHTNESS));
        EXPECT_TRUE(sentContains(sent(), 0x22, 50));
        // Brings the controller down so that the next case can begin with its own firstStart.
        c.uinit();
    }
}

// The sample device has no debug sign set, so the old version goes unannounced, yet the version
// file is still brought up to 8.
TEST_F(LifecycleTest, WarningOnlyFromDebugLevel4) {
    writeFile(kVersionFile, std::string("\x07\x00\x00\x00", 4));
    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    EXPECT_EQ(std::string::npos, out.find("check the sensor version"));
    EXPECT_EQ(kVersion8, readFile(kVersionFile));
}

struct KeptCase {
    const char* name;
    int deviceType;
    std::string detail;
};

// With a matching version file, init takes the stored tables as they are, for a device of type 8
// as well, whose special values go only into newly made files.
TEST_F(LifecycleTest, ExistingFilesAreLoadedUnchanged) {
    const KeptCase cases[] = {
        {"camera", 1, "(max_scheme=4)(isInfrared=1)"},
        {"licence-plate camera", 8, "(max_scheme=4)"},
    };
    for (const KeptCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        firstStart();
        // Written after the first start, so the files were made by a plain camera and are then
        // loaded under the device type of the case.
        writeMachineInfo(tc.deviceType);
        std::vector<std::string> before;
        for (int i = 0; i < 4; ++i) {
            std::vector<KeyVal> t = fileTable(i);
            // Each scheme gets a brightness of its own, 60 to 63, so the value read later tells
            // which scheme is in use.
            setValueIn(t, KEY_BRIGHTNESS, 60 + i);
            // A plate camera would give a new scheme 1 the value 18 here (see
            // LicencePlateVariants), so a 3 that stays shows that nothing was written over it.
            setValueIn(t, KEY_MAX_SHUTTER, 3);
            before.push_back(tableBytes(t));
            writeFile(schemeFile(i), before.back());
        }
        iasim::clearJournal();
        ASSERT_TRUE(c.init(config(tc.detail)));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], readFile(schemeFile(i))) << i;
        int nScheme = -1;
        c.getParamScheme(nScheme);
        ASSERT_GE(nScheme, 0);
        // The scheme in use depends on the device type, so the expected value is worked out from
        // it: scheme 1 gives 61.
        EXPECT_EQ(60 + nScheme, param(KEY_BRIGHTNESS));
        EXPECT_TRUE(sentContains(sent(), 0x22, 60 + nScheme));
        c.uinit();
        copySampleDevice();  // the camera's machine information again
        // Without files the next case's firstStart lays out new ones, free of this case's values.
        for (int i = 0; i < 4; ++i) removeFile(schemeFile(i));
    }
}

TEST_F(LifecycleTest, ShortSchemeFileKeepsFactoryValuesWhereItEnds) {
    firstStart();
    std::vector<KeyVal> stored = fileTable(2);
    stored[0].value = 1;  // enabled
    stored[1].value = 3;  // start hour
    stored[2] = KeyVal{9999, 9};  // only the key of this record is in the file
    // A record takes 8 bytes, so 20 bytes hold records 0 and 1 and the first 4 bytes of record 2.
    // That half record must not be used.
    writeFile(schemeFile(2), tableBytes(stored).substr(0, 20));

    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    EXPECT_EQ(1, failedChecks(out, "nSize == sizeof(KeyVal)*p_nKeyValNum"));
    c.setParamMode(0);
    // Row 4 gives the factory values as text, which serve as the base for what scheme 2 should
    // read.
    ASSERT_TRUE(c.setParamScheme(4));
    std::string factoryText;
    ASSERT_TRUE(c.getAllParameters(factoryText));
    ASSERT_TRUE(c.setParamScheme(2));
    std::string text;
    ASSERT_TRUE(c.getAllParameters(text));
    std::string expect = factoryText;
    // Makes sure that the text begins with the three expected pairs before its start is replaced
    // by position.
    ASSERT_EQ(0u, expect.find("(8000,0)(8001,0)(8002,0)"));
    // The two whole records from the file replace the factory pairs. The third pair stays
    // (8002,0), since the cut record with key 9999 is dropped.
    expect.replace(0, strlen("(8000,0)(8001,0)"), "(8000,1)(8001,3)");
    EXPECT_EQ(expect, text);
    EXPECT_EQ(20u, readFile(schemeFile(2)).size());  // an existing file is not rewritten
}

struct LprCase {
    const char* name;
    int deviceType;
    std::string detail;
    bool lpr;
};

// Licence-plate mode needs both device type 8 and a detail text without the isInfrared option. The
// option's presence decides, not its value: isInfrared=0 rules the mode out just as 1 does.
TEST_F(LifecycleTest, LicencePlateVariants) {
    const LprCase cases[] = {
        {"plate camera with infrared", 8, "(max_scheme=4)(isInfrared=1)", false},
        {"plate camera without infrared", 8, "(max_scheme=4)(isInfrared=0)", false},
        {"plate camera naming no infrared option", 8, "(max_scheme=4)(lens=fixed)", true},
        {"camera naming no infrared option", 1, "(max_scheme=4)(lens=fixed)", false},
    };
    for (const LprCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The variants show only in newly made files, so those of the case before have to go
        // first.
        for (int i = 0; i < 4; ++i) removeFile(schemeFile(i));
        writeMachineInfo(tc.deviceType);
        // A controller stays in licence-plate mode once it found it: a fresh one per case.
        ISensorController ctl;
        ASSERT_TRUE(ctl.init(config(tc.detail)));
        std::vector<KeyVal> s0 = fileTable(0);
        std::vector<KeyVal> s1 = fileTable(1);
        std::vector<KeyVal> s2 = fileTable(2);
        // In licence-plate mode scheme 0 starts disabled like the others; otherwise it is the one
        // enabled scheme.
        EXPECT_EQ(tc.lpr ? 0 : 1, s0[0].value);
        // Scheme 2 gets no special values in either mode, so it serves as the base. Outside
        // licence-plate mode scheme 1 has to equal it exactly.
        std::vector<KeyVal> expect1 = s2;
        if (tc.lpr) {
            EXPECT_EQ(tableBytes(s2), tableBytes(s0));
            setValueIn(expect1, KEY_DN_MODE, 0);
            setValueIn(expect1, KEY_MAX_SHUTTER, 18);
            setValueIn(expect1, KEY_METER_AREA, 1);
            setValueIn(expect1, KEY_IR_MODE, 2);
            setValueIn(expect1, KEY_IR_MANUAL_STRG_NEAR, 40);
        }
        EXPECT_EQ(tableBytes(expect1), tableBytes(s1));
        ctl.uinit();
    }
}

TEST_F(LifecycleTest, PlateCameraChoosesByDayAndNight) {
    writeMachineInfo(8);
    // The library answers 1 for day or night, which leads the controller to scheme 1, although no
    // scheme is enabled.
    iasim::setDayNight(1);
    std::vector<int32_t> shutter;
    for (int32_t i = 1; i <= 30; ++i) shutter.push_back(i);
    // Sets up the values 1 to 30 for command 0x31, so that the shutter value 18 of scheme 1 is
    // among them.
    iasim::setRange(0x31, 6, shutter);
    ASSERT_TRUE(c.init(config("(max_scheme=4)")));
    c.setParamMode(0);
    int nScheme = -1;
    c.getParamScheme(nScheme);
    EXPECT_EQ(1, nScheme);
    // Scheme 1's night settings went out whole, the day/night mode at 0.
    SentList all = sent();
    EXPECT_TRUE(sentContains(all, 0x90, 0));
    EXPECT_TRUE(sentContains(all, 0x60, 1));
    EXPECT_TRUE(sentContains(all, 0x31, 18));
    EXPECT_TRUE(sentContains(all, 0xa1, 2));
    EXPECT_TRUE(sentContains(all, 0xa3, 40));
    EXPECT_EQ(18, iasim::value(0x31));
    EXPECT_EQ(40, iasim::value(0xa3));
}

// The flag's value before init and the one expected after it, for a list of stream frame rates. An
// empty list stands for a module that has no streams.
struct RateCase {
    const char* name;
    bool withVideo;
    std::vector<int> fps;
    bool before;
    bool expect;
};

// One stream at exactly 50 or 60 is enough to clear the flag, while 49 and 61 leave it set.
// Without streams or without a video module init sets it.
TEST_F(LifecycleTest, WdrFlagFromStreamFrameRates) {
    const RateCase cases[] = {
        {"25 and 60", true, {25, 60}, true, false},
        {"25 and 30", true, {25, 30}, false, true},
        {"50 alone", true, {50}, true, false},
        {"49 and 61", true, {49, 61}, true, true},
        {"no streams", true, {}, false, true},
        {"no video module", false, {60}, false, true},
    };
    for (const RateCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ISensorController ctl;
        FakeVideoModule vid;
        vid.setFrameRates(tc.fps);
        if (tc.withVideo) ctl.setVideoStreamModule(&vid);
        // The flag does not belong to the controller and keeps its value between cases, so each
        // case sets its own start value.
        setshowWDRFalg(tc.before);
        ASSERT_TRUE(ctl.init(config()));
        EXPECT_EQ(tc.expect, getshowWDRFalg());
        // The first pass ran with the flag as it stood before init.
        int nWdrNotes = 0;
        for (const auto& n : vid.notifications()) nWdrNotes += (n.first == static_cast<int>(KEY_WDR_MODE));
        // WDR is notified once if the flag was set before init and a module is there to hear it.
        // In the case "25 and 60" that is 1, although init leaves the flag cleared.
        EXPECT_EQ(tc.withVideo && tc.before ? 1 : 0, nWdrNotes);
        // Stops the controller's thread while vid still exists: vid is declared after ctl and is
        // therefore destroyed first.
        ctl.uinit();
    }
}

// ---- reset to the factory defaults -----------------------------------------

TEST_F(LifecycleTest, ResetFromScheme2) {
    c.setVideoStreamModule(&video);
    ASSERT_TRUE(c.init(config()));
    std::vector<KeyVal> fresh[4];
    for (int i = 0; i < 4; ++i) fresh[i] = fileTable(i);
    ASSERT_TRUE(c.setParamMode(0));
    ASSERT_TRUE(c.setParamScheme(2));
    ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 90, true));
    ASSERT_EQ(0, c.setParameter(KEY_CONTRAST, 91, true));
    ASSERT_EQ(0, c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true));
    ASSERT_EQ(SNS_SUCCESS, c.flush());
    ASSERT_EQ(90, valueOf(fileTable(2), KEY_BRIGHTNESS));
    std::vector<KeyVal> t1 = fresh[1];
    setValueIn(t1, KEY_SATURATION, 5);
    // Changes scheme 1 on flash only, behind the controller's back, so the comparison after the
    // reset shows that all files are written anew and not just that of the scheme in use.
    writeFile(schemeFile(1), tableBytes(t1));
    iasim::clearJournal();
    video.clear();

    EXPECT_TRUE(c.resetParameters());

    // Only the factory values that differ from scheme 2 went out.
    EXPECT_EQ((SentList{{0x22, 50}, {0x931, 50}, {0x970, 0}}), sent());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{KEY_ANTI_SHAKE_SWITCH, 0}}), video.notifications());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tableBytes(fresh[i]), readFile(schemeFile(i))) << i;
    EXPECT_EQ(kVersion8, readFile(kVersionFile));
    int nScheme = -1;
    int nMode = -1;
    EXPECT_TRUE(c.getParamScheme(nScheme));
    EXPECT_TRUE(c.getParamMode(nMode));
    EXPECT_EQ(0, nScheme);
    // The test had set mode 0, so reset also brings back the parameter mode that the constructor
    // gives.
    EXPECT_EQ(1, nMode);
    EXPECT_EQ(50, param(KEY_BRIGHTNESS));
    EXPECT_EQ(1, c.getSensorStatus());
}

// The clean-up's other matches go as before; the scheme files in use are
// stored anew instead, and nothing else changes.
TEST_F(LifecycleTest, ResetRemovesWhatTheCleanUpMatchesBesideTheSchemeFiles) {
    const struct {
        const char* path;
        bool kept;
    } files[] = {
        {"/mnt/mtd/code/config_file/sensor4.cfg", false},
        {"/mnt/mtd/code/config_file/sensor0.cfg.old", false},
        {"/mnt/mtd/code/config_file/sensor it's $HOME", false},
        {"/mnt/mtd/code/config_old/sensor1.cfg", false},
        {"/mnt/mtd/code/config_old/sensors/inner.cfg", false},
        {"/mnt/mtd/code/config_file/notes.txt", true},
        {"/mnt/mtd/code/config_file/Sensor0.cfg", true},
        {"/mnt/mtd/code/config_old/notes.txt", true},
        {"/mnt/mtd/code/other/sensor0.cfg", true},
    };
    ASSERT_TRUE(c.init(config()));
    std::vector<KeyVal> fresh[4];
    for (int i = 0; i < 4; ++i) {
        fresh[i] = fileTable(i);
        std::vector<KeyVal> t = fresh[i];
        // Contrast 10 to 13 marks the four files, so one left over from before the reset would
        // show in the comparison with fresh.
        setValueIn(t, KEY_CONTRAST, 10 + i);
        writeFile(schemeFile(i), tableBytes(t));
    }
    for (const auto& f : files) writeFile(f.path, "x");

    std::string out = captureStdout([&] { EXPECT_TRUE(c.resetParameters()); });

    for (const auto& f : files) EXPECT_EQ(f.kept, fileExists(f.path)) << f.path;
    EXPECT_FALSE(fileExists("/mnt/mtd/code/config_old/sensors"));
    // The folder that held the matches stays, even though everything in it that matched is gone.
    EXPECT_TRUE(fileExists("/mnt/mtd/code/config_old"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tableBytes(fresh[i]), readFile(schemeFile(i))) << i;
    EXPECT_EQ(kVersion8, readFile(kVersionFile));
    EXPECT_EQ(0, failedChecks(out, "0 == sy_system(\"rm -rf /mnt/mtd/code/config*/sensor*\", 30)"));
}

struct ResetConfigCase {
    const char* name;
    std::string debugSign;
    bool knownModel;
    int expectModule;
    int expectSchemes;
    int fallbackReports;
};

// Type 9 with two schemes is what the test hands to init; type 3 with four is what the module
// configuration file gives. The type and the number of scheme files after a reset show which of
// the two was used.
TEST_F(LifecycleTest, ResetRebuildsTheModuleConfiguration) {
    const ResetConfigCase cases[] = {
        {"default level: the configuration held", "", true, 9, 2, 0},
        {"level 6: the module configuration file", "6\n", true, 3, 4, 0},
        {"level 6, no entry for the device: the configuration held", "6\n", false, 9, 2, 1},
    };
    for (const ResetConfigCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        copySampleDevice();
        for (int i = 0; i < 4; ++i) removeFile(schemeFile(i));
        if (!tc.knownModel) {
            // A hardware model that the module configuration does not list, so the lookup comes
            // back empty. This is reported once, and the configuration held stays in force.
            writeFile("/mnt/mtd/code/factory_setting/machineinfo.ini",
                      "deviceType=1\nhardwareModel=IPC-X9\nhardwareCode=0x999\n");
        }
        ASSERT_TRUE(c.init(ModuleConfigure(9, "params", "(max_scheme=2)(isInfrared=1)")));
        ASSERT_EQ(9, c.getSensorType());
        // Written after init, so that the debug level has its effect on the reset alone.
        if (!tc.debugSign.empty()) setDebugSign(tc.debugSign);
        std::string out = captureStdout([&] { EXPECT_TRUE(c.resetParameters()); });
        clearDebugSign();
        EXPECT_EQ(tc.expectModule, c.getSensorType());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(i < tc.expectSchemes, fileExists(schemeFile(i))) << i;
        EXPECT_EQ(tc.fallbackReports, failedChecks(out, "!lstModuleConfigure.empty()"));
        c.uinit();
    }
}

// ---- shutdown and start again ----------------------------------------------

// The map entries as comparable text.
std::vector<std::string> mapRows(const keycmd* pMap) {
    std::vector<std::string> out;
    for (u32 i = 0; i < 100; ++i) {
        const keycmd& e = pMap[i];
        // A null handler marks a key that is not sent to the library. The row then ends in "
        // none", which shows the pointer itself beside the handler's name.
        bool bScheme = e.handler == nullptr;
        out.push_back(std::to_string(e.key) + " " + std::to_string(e.ia_cmd) + " " + e.key_name + " " +
                      e.handler_name + (bScheme ? " none" : ""));
        // The count is compared after a row has been added, so at least one row is read. The limit
        // of 100 ends the loop should the count not be met.
        if (i + 1 == g_nKeyCmdNum) break;
    }
    return out;
}

// Uinit has to release the tables and the map and may be called twice, and a second init has to
// bring the same object up again with the same files and the same map.
TEST_F(LifecycleTest, UinitTwiceThenInitAgain) {
    passes.install();
    c.setVideoStreamModule(&video);
    ASSERT_TRUE(c.init(config()));
    EXPECT_EQ(kMapRowCount, g_nKeyCmdNum);
    ASSERT_NE(nullptr, A::keyCmdMap(c));
    // The global pointer and the controller's member name the same map, so uinit has to clear
    // both.
    EXPECT_EQ(g_pKeyCmdMap, A::keyCmdMap(c));
    std::vector<std::string> map = mapRows(A::keyCmdMap(c));
    ASSERT_EQ(kMapRowCount, map.size());
    EXPECT_EQ("34 34 KEY_BRIGHTNESS &ISensorController::doIaCmd", map[0]);
    EXPECT_EQ("8000 0 KEY_SCHEME_ENABLE NULL none", map[68]);
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) files.push_back(readFile(schemeFile(i)));
    // Moves the mode away from the constructor's 1, so that finding 1 after uinit proves that it
    // was put back.
    ASSERT_TRUE(c.setParamMode(0));
    c.uinit();

    // Released, back to the constructor's scheme state; the rest is kept.
    EXPECT_EQ(nullptr, A::keyCmdMap(c));
    EXPECT_EQ(nullptr, g_pKeyCmdMap);
    EXPECT_EQ(kMapRowCount, g_nKeyCmdNum);
    EXPECT_EQ(nullptr, A::rows(c));
    EXPECT_EQ(nullptr, A::fctRow(c));
    EXPECT_EQ(nullptr, A::scratch(c));
    EXPECT_EQ(nullptr, A::lprTable(c));
    EXPECT_EQ(0u, A::keyValSum(c));
    EXPECT_EQ(1, A::paramMode(c));
    EXPECT_EQ(-1, A::curScheme(c));
    EXPECT_EQ(-1, A::lastScheme(c));
    EXPECT_EQ(8u, A::version(c));
    EXPECT_EQ(&video, A::video(c));
    EXPECT_EQ(255, A::lastSchedule(c));
    // The ready flag outlives uinit, which is why getSensorStatus still answers 1 on a controller
    // that has been stopped.
    EXPECT_EQ(static_cast<u32>(ready_flag), A::flags(c));
    EXPECT_FALSE(A::thread(c)->isRunning());

    std::string out = captureStdout([&] { c.uinit(); });
    EXPECT_EQ(0, anyFailedChecks(out));
    EXPECT_EQ(1, c.getSensorStatus());

    iasim::clearJournal();
    ASSERT_TRUE(c.init(config()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(files[i], readFile(schemeFile(i))) << i;
    EXPECT_EQ(g_pKeyCmdMap, A::keyCmdMap(c));
    EXPECT_EQ(map, mapRows(A::keyCmdMap(c)));
    // The first pass applies scheme 0 whole again, the map routes keys again
    // and the thread runs again.
    EXPECT_TRUE(sentContains(sent(), 0x22, 50));
    iasim::clearJournal();
    EXPECT_EQ(0, c.setParameter(KEY_IRIS_SIZE, 7, true));
    // Key and command differ for this entry, so a send under 0x55 proves that the rebuilt map was
    // used.
    EXPECT_EQ((SentList{{0x55, 7}}), sent());
    EXPECT_EQ(7, param(KEY_IRIS_SIZE));
    EXPECT_TRUE(passes.waitFor(3));
}

// ---- host calls without tables ----------------------------------------------

class LifecycleHostCallTest : public LifecycleTest,
                              public ::testing::WithParamInterface<bool> {};  // true: after uinit

// Without tables, calls that need a value fail and leave the caller's variable as it was. Choosing
// the parameter mode, resetToLastParameters and flush still answer success.
TEST_P(LifecycleHostCallTest, HostCallsWithoutTablesRefuseAndSendNothing) {
    if (GetParam()) {
        ASSERT_TRUE(c.init(config()));
        c.uinit();
        // Removed so that a scheme file found at the end could only have been written by one of
        // the calls below.
        removeFile(schemeFile(0));
    }
    iasim::clearJournal();
    std::string text = "unchanged";
    std::string out = captureStdout([&] {
        EXPECT_NE(0, c.setParameter(KEY_BRIGHTNESS, 60, true));
        EXPECT_NE(0, c.setParameters("(34,60)", true));
        EXPECT_FALSE(c.getAllParameters(text));
        EXPECT_EQ(-1, c.restore(KEY_BRIGHTNESS));
        EXPECT_FALSE(c.restoreAeMode());
        EXPECT_TRUE(c.resetToLastParameters());
        EXPECT_FALSE(c.setParamScheme(0));
        // With no tables there is nothing to store and flush succeeds. Tables that exist but are
        // empty give SNS_WINDOW_ORDER_BAD instead, as UnusableStyleLeavesEmptyTables shows.
        EXPECT_EQ(SNS_SUCCESS, c.flush());
        EXPECT_FALSE(c.resetParameters());
        EXPECT_EQ("", c.getUIStyleFile());
        EXPECT_TRUE(c.setParamMode(0));
        int nValue = 5;
        EXPECT_FALSE(c.getParameter(KEY_BRIGHTNESS, nValue));
        EXPECT_EQ(5, nValue);
    });
    EXPECT_EQ("unchanged", text);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(iasim::callsFor(KEY_BRIGHTNESS).empty());
    EXPECT_FALSE(fileExists(schemeFile(0)));
    int nScheme = 7;
    c.getParamScheme(nScheme);
    EXPECT_EQ(-1, nScheme);
    EXPECT_GE(anyFailedChecks(out), 9);  // all but flush, which has nothing to store
    // The status is 0 on an object that was never brought up, and stays 1 once init has run.
    EXPECT_EQ(GetParam() ? 1 : 0, c.getSensorStatus());
}

// Runs the test twice: with false on a controller just constructed, and with true after init and
// uinit.
INSTANTIATE_TEST_SUITE_P(BeforeInitAndAfterUinit, LifecycleHostCallTest, ::testing::Bool());

// A plain file where the scheme folder belongs: no scheme file can be
// stored or read back, so every row keeps what it was laid out with.
TEST_F(LifecycleTest, SchemeFolderThatHoldsNoFiles) {
    for (bool bStyle : {true, false}) {
        SCOPED_TRACE(bStyle ? "with the style" : "without a usable style");
        copySampleDevice();
        if (!bStyle) removeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml");
        // A file under the folder's name makes each open of a path below it fail, for writing as
        // well as for reading.
        writeFile("/mnt/mtd/code/config_file", "not a folder");
        ISensorController ctl;
        std::string out = captureStdout([&] { EXPECT_TRUE(ctl.init(config())); });
        // Every scheme file's read back is reported.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(std::string::npos, out.find("file.open(file_name)   ~~~Assertion failed.\n\033[0m\033[0m\033[31m"
                                                  "file_name(" + schemeFile(i) + ")\n\033[0m"))
                << i << out;
        }
        EXPECT_EQ("not a folder", readFile("/mnt/mtd/code/config_file"));
        const u32 nSum = A::keyValSum(ctl);
        if (bStyle) {
            ASSERT_GT(nSum, 5u);
            std::vector<KeyVal> factory(A::fctRow(ctl), A::fctRow(ctl) + nSum);
            EXPECT_EQ(0, factory[0].value);
            std::vector<KeyVal> scheme0 = factory;
            // Without a file to read back, the tables in memory must hold what a first start would
            // have stored, including the enabled flag of scheme 0.
            scheme0[0].value = 1;
            EXPECT_EQ(tableBytes(scheme0), tableBytes(std::vector<KeyVal>(A::row(ctl, 0), A::row(ctl, 0) + nSum)));
            for (u32 i = 1; i < 4; ++i) {
                EXPECT_EQ(tableBytes(factory), tableBytes(std::vector<KeyVal>(A::row(ctl, i), A::row(ctl, i) + nSum)))
                    << i;
            }
            int v = 0;
            EXPECT_TRUE(ctl.getParameter(KEY_BRIGHTNESS, v));
            EXPECT_EQ(50, v);
        } else {
            // No style means no keys, so the rows are empty. Reading all parameters still succeeds
            // then and gives an empty text.
            EXPECT_EQ(0u, nSum);
            std::string text;
            EXPECT_TRUE(ctl.getAllParameters(text));
            EXPECT_EQ("", text);
        }
        ctl.uinit();
        // Clears the way for the next round, where the sample device needs a folder at this path
        // again.
        removeFile("/mnt/mtd/code/config_file");
    }
}

TEST_F(LifecycleTest, UnusableStyleLeavesEmptyTables) {
    removeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml");
    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    EXPECT_GE(anyFailedChecks(out), 1);
    EXPECT_EQ("", readFile(schemeFile(0)));
    // Init succeeds without a style, but the tables have no window keys to check, so flush refuses
    // to store them.
    EXPECT_EQ(SNS_WINDOW_ORDER_BAD, c.flush());
    std::string text;
    EXPECT_TRUE(c.getAllParameters(text));
    EXPECT_EQ("", text);
}

}  // namespace
