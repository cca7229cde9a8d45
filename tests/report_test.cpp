// Report facility: what each kind of report prints and logs for each content
// of the debug switch file, the abort of failed checks, the bounded log
// records and the refresh of the level at every report point.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <functional>

#include "ControllerFixture.h"
#include "HostClock.h"
#include "SensorKeyVal.h"
#include "SensorReport.h"
#include "SensorTestSupport.h"
#include "sensor.h"

// Report points of this file; each notes the line of its report.
namespace reportprobe {

enum { kAssert, kCheck, kWarn, kErr, kDbg, kDbgColour, kInfo, kInfoColour, kProbeCount };
int g_nLine[kProbeCount];

void failedCheck(int nValue) {
    g_nLine[kAssert] = __LINE__ + 1;
    SNS_ASSERT(nValue == 2, "nValue(%d)\n", nValue);
}

bool failedCheckWithoutDetail(const char* pName) {
    g_nLine[kCheck] = __LINE__ + 1;
    return SNS_CHECK(nullptr != pName);
}

void warning(int n) {
    g_nLine[kWarn] = __LINE__ + 1;
    SNS_WARN("warn %d\n", n);
}

void errorTrace() {
    g_nLine[kErr] = __LINE__ + 1;
    SNS_ERR("err %s\n", "x");
}

void debugTraces() {
    g_nLine[kDbg] = __LINE__ + 1;
    SNS_DBG("dbg %d", 6);  // no line feed: the reset follows on the same line
    g_nLine[kDbgColour] = __LINE__ + 1;
    SNS_DBG_C(37, "");
}

void informations() {
    g_nLine[kInfo] = __LINE__ + 1;
    SNS_INFO("info\n");
    g_nLine[kInfoColour] = __LINE__ + 1;
    SNS_INFO_C(35, "%s\n", "<doc />");
}

void plainTrace() { SNS_TRACE(32, "trace %d\n", 8); }

void longWarning(const std::string& text) { SNS_WARN("%s", text.c_str()); }
void longDetail(const std::string& text) { SNS_ASSERT(text.empty(), "%s", text.c_str()); }

}  // namespace reportprobe

namespace {

using namespace reportprobe;

const char kSign[] = "/mnt/mtd/sign/Debug.sign";
const char kLog[] = "/mnt/mtd/log/SensorError.log";
const char kStamp[] = "2026-01-01 12:34:56 ";

std::string block(int colour, const std::string& body) {
    return "\x1b[0m\x1b[" + std::to_string(colour) + "m" + body + "\x1b[0m";
}

std::string header(const std::string& tag, const std::string& func, int line) {
    return tag + " file:report_test.cpp fun:" + func + " line:" + std::to_string(line) + "\n";
}

std::string logLine(const std::string& record) { return kStamp + record + "\n"; }

// What each kind prints on the console and writes to the log when its
// report is made; the letters name them in the cases below.
struct Kind {
    char letter;
    std::string console;
    std::string log;
};

std::vector<Kind> kinds() {
    return {
        {'A',
         block(31, header("[sensor assert]", "failedCheck", g_nLine[kAssert]) + "nValue == 2   ~~~Assertion failed.\n") +
             block(31, "nValue(3)\n"),
         logLine("[sensor assert] file:report_test.cpp fun:failedCheck line:" + std::to_string(g_nLine[kAssert])) +
             logLine("[sensor assert] nValue == 2   ~~~Assertion failed.") + logLine("[sensor assert] nValue(3)")},
        // Without detail: the second block is the colour prefix and the reset,
        // the third record is empty.
        {'C',
         block(31, header("[sensor assert]", "failedCheckWithoutDetail", g_nLine[kCheck]) +
                       "nullptr != pName   ~~~Assertion failed.\n") +
             block(31, ""),
         logLine("[sensor assert] file:report_test.cpp fun:failedCheckWithoutDetail line:" +
                 std::to_string(g_nLine[kCheck])) +
             logLine("[sensor assert] nullptr != pName   ~~~Assertion failed.") + kStamp + std::string("[sensor assert]\n")},
        {'W', block(0, header("[sensor warn]", "warning", g_nLine[kWarn]) + "warn 4\n"),
         logLine("[sensor warn] file:report_test.cpp fun:warning line:" + std::to_string(g_nLine[kWarn])) +
             logLine("[sensor warn] warn 4")},
        {'E', block(0, header("[sensor err]", "errorTrace", g_nLine[kErr]) + "err x\n"), ""},
        {'D',
         block(0, header("[sensor dbg]", "debugTraces", g_nLine[kDbg]) + "dbg 6") +
             block(37, header("[sensor dbg]", "debugTraces", g_nLine[kDbgColour])),
         ""},
        {'I',
         block(0, header("[sensor info]", "informations", g_nLine[kInfo]) + "info\n") +
             block(35, header("[sensor info]", "informations", g_nLine[kInfoColour]) + "<doc />\n"),
         ""},
        {'T', block(32, "trace 8\n"), ""},
    };
}

// One report of every kind, in the order of kinds(), with checks that hold
// in between (they report nothing).
void reportEveryKind() {
    failedCheck(3);
    SNS_ASSERT(1 + 1 == 2, "never %d\n", 1);
    EXPECT_FALSE(failedCheckWithoutDetail(nullptr));
    EXPECT_TRUE(SNS_CHECK(kSign[0] == '/'));
    warning(4);
    errorTrace();
    debugTraces();
    informations();
    plainTrace();
}

class ReportTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        HostClock::setVirtualTime(12, 34, 56);
        // Lines of the report points (a first run at a silent level).
        setDebugSign("-1\n");
        reportEveryKind();
        clearDebugSign();
    }
    void TearDown() override {
        g_bEnAssert = false;
        g_nDebugLevel = 1;
        DeviceRootTest::TearDown();
    }
    void expectKinds(const std::string& letters, const std::string& console, const std::string& log,
                     const std::string& what) {
        std::string wantConsole, wantLog;
        for (const Kind& k : kinds()) {
            if (letters.find(k.letter) == std::string::npos) continue;
            wantConsole += k.console;
            wantLog += k.log;
        }
        EXPECT_EQ(wantConsole, console) << what;
        EXPECT_EQ(wantLog, log) << what;
    }
};

TEST_F(ReportTest, SwitchFileDecidesWhatIsPrintedAndLogged) {
    const struct {
        const char* what;
        bool present;
        std::string content;
        int level;
        const char* printed;  // kinds by letter, see kinds()
    } cases[] = {
        {"no switch file", false, "", 1, "AC"},
        {"empty file", true, "", 1, "AC"},
        {"level 0", true, "0\n", 0, "AC"},
        {"lines that are not numbers read as 0", true, "abc\nxyz\n", 0, "AC"},
        {"level 3", true, "3\n", 3, "AC"},
        {"level 4 adds warnings", true, "4\n0\n", 4, "ACW"},
        {"level 5 without line end", true, "5", 5, "ACW"},
        {"level 6 adds error, debug and plain traces", true, "6\n", 6, "ACWEDT"},
        {"level 7 adds information; blanks, rest of line, CR", true, " 7 extra\r\n0\r\n", 7, "ACWEDIT"},
        {"empty first line is level 1", true, "\n0\n", 1, "AC"},
        {"further lines are ignored", true, "9\n0\n1\n", 9, "ACWEDIT"},
        {"assert line that is not a number", true, "2\nyes\n", 2, "AC"},
        {"negative level silences everything", true, "-1\n", -1, ""},
        {"large negative level", true, "-100\n0\n", -100, ""},
    };
    for (const auto& c : cases) {
        if (c.present)
            setDebugSign(c.content);
        else
            clearDebugSign();
        removeFile(kLog);
        std::string out = captureStdout(reportEveryKind);
        expectKinds(c.printed, out, readFile(kLog), c.what);
        EXPECT_EQ(c.level, g_nDebugLevel.load()) << c.what;
        EXPECT_FALSE(g_bEnAssert.load()) << c.what;
    }
}

TEST_F(ReportTest, RefreshSetsBothGlobals) {
    const struct {
        bool present;
        std::string content;
        int level;
        bool enAssert;
    } cases[] = {
        {true, "7\n1\n", 7, true},
        {true, "3\n-2\n", 3, true},
        {true, "0\n0\n", 0, false},
        {true, "\n\n", 1, false},
        {true, "4\n", 4, false},
        {true, "-1\n12abc\n", -1, true},
        {true, "6\r\n1\r\n", 6, true},
        {false, "", 1, false},
        // A huge switch file: the lines after the second are not read.
        {true, "6\n1\n" + std::string(1 << 20, 'x'), 6, true},
        // Long first lines, of a comment after the level: the abort line
        // is still the second.
        {true, "6" + std::string(62, ' ') + "\n1\n", 6, true},
        {true, "6 level for the field test, aborts on for the lab run of the new lens\n1\n", 6, true},
        {true, "7" + std::string(1 << 20, ' ') + "\n1\n", 7, true},
        // Beyond the bound of a line, the rest reads as the end of the file.
        {true, "5" + std::string(5 << 20, ' ') + "\n1\n", 5, false},
    };
    for (const auto& c : cases) {
        g_nDebugLevel = 55;
        g_bEnAssert = !c.enAssert;
        if (c.present)
            setDebugSign(c.content);
        else
            clearDebugSign();
        updateDebugLevel();
        EXPECT_EQ(c.level, g_nDebugLevel.load()) << c.content;
        EXPECT_EQ(c.enAssert, g_bEnAssert.load()) << c.content;
    }
}

// A switch file that never ends (a link to /dev/zero: no line end, no end
// of file) is read in bounded time; a refresh that read to the end of the
// line would never return, which the watchdog of the child turns into a
// failure.
TEST_F(ReportTest, SwitchFileReadIsBounded) {
    writeFile("/mnt/mtd/sign/keep", "");
    ASSERT_EQ(0, symlink("/dev/zero", hostPath("/mnt/mtd/sign/Debug.sign").c_str()));
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
        alarm(120);
        updateDebugLevel();
        // A line of NUL bytes is not a number: level 0; there is no second line.
        _exit(g_nDebugLevel.load() == 0 && !g_bEnAssert.load() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the refresh did not return (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(ReportTest, UnopenableSwitchFileKeepsBothGlobals) {
    setDebugSign("2\n0\n");
    g_nDebugLevel = 9;
    g_bEnAssert = true;
    // No descriptor left: the file exists but cannot be opened.
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    int lowest = dup(0);
    ASSERT_LE(0, lowest);
    close(lowest);
    struct rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    updateDebugLevel();
    int nLevel = g_nDebugLevel.load();
    bool bEnAssert = g_bEnAssert.load();
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
    g_bEnAssert = false;
    EXPECT_EQ(9, nLevel);
    EXPECT_TRUE(bEnAssert);

    // Once it can be opened again, it is read.
    updateDebugLevel();
    EXPECT_EQ(2, g_nDebugLevel.load());
    EXPECT_FALSE(g_bEnAssert.load());
}

TEST_F(ReportTest, ChangesOfTheSwitchFileTakeEffectAtTheNextReport) {
    std::string out = captureStdout(errorTrace);
    EXPECT_EQ("", out);
    setDebugSign("6\n");
    out = captureStdout(errorTrace);
    EXPECT_EQ(block(0, header("[sensor err]", "errorTrace", g_nLine[kErr]) + "err x\n"), out);
    EXPECT_EQ(6, g_nDebugLevel.load());
    clearDebugSign();
    out = captureStdout(errorTrace);
    EXPECT_EQ("", out);
    EXPECT_EQ(1, g_nDebugLevel.load());
}

TEST_F(ReportTest, ConditionIsEvaluatedOnce) {
    int nCalls = 0;
    auto count = [&] { return ++nCalls; };
    std::string out = captureStdout([&] {
        SNS_ASSERT(count() < 0);
        SNS_ASSERT(count() > 0);
        EXPECT_FALSE(SNS_CHECK(count() < 0));
        EXPECT_TRUE(SNS_CHECK(count() > 0));
    });
    EXPECT_EQ(4, nCalls);
    size_t n = 0;
    for (size_t at = out.find("\ncount() < 0   ~~~Assertion failed.\n"); at != std::string::npos;
         at = out.find("\ncount() < 0   ~~~Assertion failed.\n", at + 1))
        ++n;
    EXPECT_EQ(2u, n) << out;
    EXPECT_EQ(std::string::npos, out.find("count() > 0")) << out;
}

TEST_F(ReportTest, OverlongRecordsAreCutInTheLogOnly) {
    setDebugSign("4\n");
    const std::string text(600, 'w');
    std::string out = captureStdout([&] {
        longWarning(text);
        longDetail(text);
    });
    // The console shows both messages whole.
    EXPECT_NE(std::string::npos, out.find("\n" + text + "\x1b[0m")) << out;
    EXPECT_NE(std::string::npos, out.find("\x1b[0m\x1b[31m" + text + "\x1b[0m")) << out;
    // Each log record holds at most 499 characters of its text.
    std::istringstream log(readFile(kLog));
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);) lines.push_back(l);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(kStamp + std::string("[sensor warn] ") + std::string(499, 'w'), lines[1]);
    EXPECT_EQ(kStamp + std::string("[sensor assert] ") + std::string(499, 'w'), lines[4]);
}

TEST_F(ReportTest, LogIsSizedTo10240BytesInThreeFiles) {
    writeFile(std::string(kLog) + ".1", "one\n");
    writeFile(std::string(kLog) + ".2", "two\n");
    std::string first =
        logLine("[sensor assert] file:report_test.cpp fun:failedCheck line:" + std::to_string(g_nLine[kAssert]));
    // The first record just fills the file, the second one starts a new one.
    std::string filler(10240 - first.size(), 'f');
    writeFile(kLog, filler);
    captureStdout([] { failedCheck(3); });
    EXPECT_EQ(filler + first, readFile(std::string(kLog) + ".1"));
    EXPECT_EQ("one\n", readFile(std::string(kLog) + ".2"));
    EXPECT_FALSE(fileExists(std::string(kLog) + ".3"));
    EXPECT_EQ(logLine("[sensor assert] nValue == 2   ~~~Assertion failed.") + logLine("[sensor assert] nValue(3)"),
              readFile(kLog));
}

TEST_F(ReportTest, OnlyFailedChecksAbort) {
    setDebugSign("7\n1\n");
    std::string out = captureStdout([] {
        SNS_ASSERT(1 + 1 == 2, "never\n");
        warning(4);
        errorTrace();
        debugTraces();
        informations();
        plainTrace();
    });
    expectKinds("WEDIT", out, readFile(kLog), "7 1");
    EXPECT_TRUE(g_bEnAssert.load());
}

// A report names its source unit, whichever of the unit's files holds the
// function.
TEST_F(ReportTest, ReportsNameTheSourceUnit) {
    ISensorController c;  // without tables
    const struct {
        const char* what;
        std::function<void()> call;
        const char* file;
        const char* func;
    } cases[] = {
        {"method with the parameters",
         [&] {
             int v = 0;
             c.getParameter(KEY_BRIGHTNESS, v);
         },
         "ISensorController.cpp", "getParameter"},
        {"method with the schemes", [&] { c.setParamScheme(-1); }, "ISensorController.cpp", "setParamScheme"},
        {"file reader", [] { getFileLen("/missing"); }, "SensorFile.cpp", "getFileLen"},
        {"style merge", [] { updateStyleTab(nullptr, "Delete", "a", nullptr); }, "SensorFile.cpp", "updateStyleTab"},
        {"key and value texts", [] { keyval_str2st("(34,1)", nullptr, nullptr, 0); }, "SensorKeyVal.cpp",
         "keyval_str2st"},
        {"system configuration",
         [] {
             initSysConf(ModuleConfigure(1, "", ""), &g_stSysConf);
             uinitSysConf(&g_stSysConf);
         },
         "sensor.cpp", "initSysConf"},
    };
    for (const auto& tc : cases) {
        std::string out = captureStdout(tc.call);
        int nSeen = 0;
        for (const PrintedCheck& p : printedChecks(out)) {
            if (p.func != tc.func) continue;
            EXPECT_EQ(tc.file, p.file) << tc.what;
            ++nSeen;
        }
        EXPECT_GE(nSeen, 1) << tc.what << "\n" << out;
    }
}

using ReportDeathTest = ReportTest;

// The console of a process that dies in fn, read back from a file.
TEST_F(ReportDeathTest, FailedCheckAbortsAfterItsReport) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string console = hostPath("/console.txt");
    const struct {
        const char* what;
        std::string sign;
        bool withDetail;
        const char* printed;
    } cases[] = {
        {"level 7, abort", "7\n1\n", true, "A"},
        {"level 1 from an empty line, abort", "\n1\n", true, "A"},
        {"failed check without detail", "0\n5\n", false, "C"},
        {"negative level: silent, and still aborts", "-1\n1\n", true, ""},
    };
    for (const auto& c : cases) {
        setDebugSign(c.sign);
        removeFile(kLog);
        removeFile("/console.txt");
        const bool withDetail = c.withDetail;
        auto die = [&console, withDetail] {
            fflush(stdout);
            int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            close(fd);
            if (withDetail)
                failedCheck(3);
            else
                failedCheckWithoutDetail(nullptr);
        };
        const std::string where =
            withDetail ? std::to_string(g_nLine[kAssert]) + ": void reportprobe::failedCheck\\(int\\)"
                       : std::to_string(g_nLine[kCheck]) + ": bool reportprobe::failedCheckWithoutDetail\\(const char\\*\\)";
        fflush(stdout);
        EXPECT_DEATH(die(), "report_test\\.cpp:" + where + ": Assertion `bRet' failed") << c.what;
        expectKinds(c.printed, readFile("/console.txt"), readFile(kLog), c.what);
    }
}

}  // namespace
