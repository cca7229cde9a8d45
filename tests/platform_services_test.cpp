// Parsers, string splitting, the shell runner, the clock and its wait modes.
#include <signal.h>
#include <time.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "HostClock.h"
#include "MVDeviceTime.h"
#include "MachineInfo.h"
#include "MaroviTime.h"
#include "ModuleConfigure.h"
#include "SensorTestSupport.h"
#include "StringHandler.h"
#include "SySystem.h"

namespace {

const char* const kModules = "/hd1/moduleConfig/moduleConfig.xml";
const char* const kMachine = "/mnt/mtd/code/factory_setting/machineinfo.ini";

class PlatformServices : public DeviceRootTest {};

// Keeps the order of the list, so a comparison checks the order of the matches as well as their
// ids.
std::vector<int> ids(const std::list<ModuleConfigure>& l) {
    std::vector<int> v;
    for (const ModuleConfigure& m : l) v.push_back(m.getModuleId());
    return v;
}

}  // namespace

TEST_F(PlatformServices, ModuleParserListsMatchesInDocumentOrder) {
    writeFile(kModules,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<moduleConfig>\n"
              "  <module hardwareModel=\"IPC-B12\" hardwareCode=\"0x21\" id=\"3\" parameters=\"p3\"\n"
              "          detail=\"(max_scheme=4)(isInfrared=1)\"/>\n"
              "  <module hardwareModel=\"IPC-B12\" hardwareCode=\"0x22\" id=\"4\" parameters=\"p4\"/>\n"
              "  <other hardwareModel=\"IPC-B12\" hardwareCode=\"0x21\" id=\"5\"/>\n"
              "  <module hardwareModel=\"IPC-B12\" hardwareCode=\"0x21\" id=\"0x10\"/>\n"
              "  <module hardwareModel=\"IPC-B12\" hardwareCode=\"0x21\" id=\"010\"/>\n"
              "  <module hardwareCode=\"0x21\" id=\"6\"/>\n"
              "  <module id=\"9\" detail=\"(generic)\"/>\n"
              "</moduleConfig>\n");
    std::list<ModuleConfigure> found;
    ASSERT_TRUE(ModuleConfigureParser::parse(hostPath(kModules), "IPC-B12", "0x21", found));
    // An attribute that a module leaves out matches any machine, which lets in 6 and 9. Id 4 has
    // another hardwareCode, 5 is not a module element, and "0x10" is read as hexadecimal 16.
    EXPECT_EQ((std::vector<int>{3, 16, 10, 6, 9}), ids(found));  // "010" is decimal
    EXPECT_EQ("p3", found.front().getParameters());
    EXPECT_EQ("(max_scheme=4)(isInfrared=1)", found.front().getDetail());
    // The second match has no parameters attribute, which reads as an empty string.
    EXPECT_EQ("", (++found.begin())->getParameters());

    std::list<ModuleConfigure> other;
    ASSERT_TRUE(ModuleConfigureParser::parse(hostPath(kModules), "IPC-D40", "0x30", other));
    // Only the module that names neither model nor code fits this machine.
    EXPECT_EQ(std::vector<int>{9}, ids(other));
    EXPECT_EQ("(generic)", other.front().getDetail());
}

// The sample device tree: the machine information selects the module.
TEST_F(PlatformServices, SampleDeviceFilesParse) {
    copySampleDevice();
    MachineInfo info;
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo(hostPath(kMachine), info));
    EXPECT_EQ(1, info.getDeviceType());
    EXPECT_EQ("IPC-B2231", info.getHardwareModel());
    EXPECT_EQ("0x2a1", info.getHardwareCode());
    std::list<ModuleConfigure> found;
    // The model and code just read from the ini file are the search key, so both files of the
    // sample must agree.
    ASSERT_TRUE(
        ModuleConfigureParser::parse(hostPath(kModules), info.getHardwareModel(), info.getHardwareCode(), found));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(3, found.front().getModuleId());
    EXPECT_EQ("(resolution=1920x1080)(fps=25)(interface=mipi)", found.front().getParameters());
    EXPECT_EQ("(max_scheme=4)(isInfrared=1)(lens=fixed)(sensor=imx291)", found.front().getDetail());
}

TEST_F(PlatformServices, ModuleParserFailsOnMissingOrForeignFiles) {
    std::list<ModuleConfigure> found;
    // An entry from before the call shows that parse() adds to the list and that a failing parse
    // leaves it alone.
    found.push_back(ModuleConfigure(1, "kept", ""));
    EXPECT_FALSE(ModuleConfigureParser::parse(hostPath(kModules), "IPC-B12", "0x21", found));
    // Not well-formed: the module element is never closed.
    writeFile(kModules, "<moduleConfig><module id=\"3\"></moduleConfig>");
    EXPECT_FALSE(ModuleConfigureParser::parse(hostPath(kModules), "IPC-B12", "0x21", found));
    // Well-formed, but the root element has another name, so the file is refused.
    writeFile(kModules, "<modules><module id=\"3\"/></modules>");
    EXPECT_FALSE(ModuleConfigureParser::parse(hostPath(kModules), "IPC-B12", "0x21", found));
    EXPECT_EQ(std::vector<int>{1}, ids(found));

    writeFile(kModules, "<moduleConfig><module hardwareModel=\"A\" hardwareCode=\"1\" id=\"3\"/></moduleConfig>");
    // The result tells whether the file could be read, not whether a module matched.
    EXPECT_TRUE(ModuleConfigureParser::parse(hostPath(kModules), "A", "2", found));
    EXPECT_EQ(std::vector<int>{1}, ids(found));  // read, nothing matched
}

TEST_F(PlatformServices, ModuleConfigureCopiesAndSets) {
    ModuleConfigure a(7, "params", "(isInfrared=1)");
    ModuleConfigure b = a;
    // Changes to the copy must not show in the original.
    b.setModuleId(8);
    b.setParameters("other");
    b.setDetail("");
    EXPECT_EQ(7, a.getModuleId());
    EXPECT_EQ("params", a.getParameters());
    EXPECT_EQ("(isInfrared=1)", a.getDetail());
    EXPECT_EQ(8, b.getModuleId());
    EXPECT_EQ("other", b.getParameters());
    EXPECT_EQ(0, ModuleConfigure().getModuleId());
}

TEST_F(PlatformServices, MachineInfoParserReadsTheIni) {
    // Holds what the parser has to pass over: a section line, both comment styles, an empty line,
    // an unknown key, and blanks and a carriage return around a value.
    writeFile(kMachine,
              "[machine]\n# factory data\n; comment\n\n"
              "  deviceType = 8 \r\nhardwareModel=IPC-B12\nhardwareCode = 0x21\nserial=123\n");
    MachineInfo info;
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo(hostPath(kMachine), info));
    EXPECT_EQ(8, info.getDeviceType());
    EXPECT_EQ("IPC-B12", info.getHardwareModel());
    EXPECT_EQ("0x21", info.getHardwareCode());

    // deviceType is required and must be a number; otherwise the parse fails and the type stays 0.
    // When the key comes twice the last value wins, and the last line needs no line end.
    struct Case {
        const char* content;
        bool parsed;
        int type;
    } cases[] = {
        {"hardwareModel=IPC-B12\n", false, 0},
        {"deviceType=camera\n", false, 0},
        {"deviceType=4\ndeviceType=9", true, 9},
        {"deviceType=1", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile(kMachine, c.content);
        MachineInfo m;
        EXPECT_EQ(c.parsed, SystemInfoParser::parseMachineInfo(hostPath(kMachine), m));
        EXPECT_EQ(c.type, m.getDeviceType());
    }
    removeFile(kMachine);
    MachineInfo none;
    EXPECT_FALSE(SystemInfoParser::parseMachineInfo(hostPath(kMachine), none));

    DeviceType dt;
    EXPECT_EQ(0, dt.getDeviceTypeId());
    dt.setDeviceTypeId(8);
    EXPECT_EQ(8, dt.getDeviceTypeId());
}

TEST(StringHandlerTest, SplitsAtEverySeparator) {
    // n separators give n + 1 parts, so "a,,b" has an empty middle part and an empty text still
    // gives one part. Only the whole separator counts, hence "b:c" stays together, and an empty
    // separator splits nothing.
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> parts;
    } cases[] = {
        {"34,2337,2353", ",", {"34", "2337", "2353"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        StringHandler::split(c.text, parts, c.sep);
        EXPECT_EQ(c.parts, parts) << c.text;
    }
    // split() appends to the vector and does not clear it first.
    std::vector<std::string> parts{"kept"};
    StringHandler::split("x,y", parts, ",");
    EXPECT_EQ((std::vector<std::string>{"kept", "x", "y"}), parts);
}

TEST_F(PlatformServices, ShellRunnerReturnsTheExitStatus) {
    // An exit code is passed on as it is, including the shell's 127 for a command it cannot find.
    // A shell that dies by a signal, as kill -9 $$ does to itself, has no exit code and gives -1.
    struct Case {
        std::string cmd;
        int status;
    } cases[] = {
        {"true", 0}, {"exit 3", 3}, {"false", 1}, {"/nonexistent/command", 127}, {"kill -9 $$", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, sy_system(c.cmd.c_str(), 30)) << c.cmd;
    EXPECT_EQ(-1, sy_system(nullptr, 30));
    // The quotes keep a root path with blanks in one piece for the shell.
    EXPECT_EQ(0, sy_system(("printf done > '" + hostPath("/out") + "'").c_str(), 30));
    EXPECT_EQ("done", readFile("/out"));
}

// The one real timeout: the command and what it started are killed after 1 s.
TEST_F(PlatformServices, ShellRunnerKillsTheCommandGroupAtTheTimeout) {
    std::string pidFile = hostPath("/sleep.pid");
    // The sleep runs in the background and leaves its process id in the file; wait keeps the shell
    // alive past the timeout of 1 s.
    std::string cmd = "sleep 5 & echo $! > '" + pidFile + "'; wait";
    EXPECT_EQ(-1, sy_system(cmd.c_str(), 1));
    int pid = atoi(readFile("/sleep.pid").c_str());
    // Must end the test on failure: atoi gives 0 for an empty file, and kill() with 0 would hit
    // the test's own process group.
    ASSERT_GT(pid, 0);
    // The started sleep is gone (or a zombie awaiting its new parent).
    char state = '?';
    // Polls for at most about 2 s. With the 1 s timeout before it that is still short of the 5 s
    // sleep, so a sleep that ends by itself is not taken for a killed one.
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // No stat entry means that the process is gone and already reaped.
        if (!std::getline(stat, line)) {
            state = 'X';
            break;
        }
        // The state letter follows the command name in parentheses; the last ')' is searched
        // because the name may contain one too. "123 (sleep) S 1" gives S.
        state = line[line.rfind(')') + 2];
        if (state == 'Z' || state == 'X') break;
        struct timespec ts = {0, 10000000};
        nanosleep(&ts, nullptr);
    }
    EXPECT_TRUE(state == 'Z' || state == 'X') << state;
    kill(pid, SIGKILL);  // in case it was not
}

// ---- clock and waits ---------------------------------------------------

TEST_F(PlatformServices, VirtualClockRunsOverMidnight) {
    HostClock::setVirtualTime(23, 59, 30);
    EXPECT_TRUE(HostClock::isVirtual());
    MVDateTime t = MVDeviceTime::getCurrentTime();
    EXPECT_EQ(2026, t.year);
    EXPECT_EQ(1, t.month);
    EXPECT_EQ(1, t.day);
    // 1 January 2026 is a Thursday, 4 with Monday as 1.
    EXPECT_EQ(4, t.weekday);
    EXPECT_EQ(23, t.hour);
    EXPECT_EQ(59, t.minute);
    EXPECT_EQ(30, t.second);

    HostClock::advanceVirtual(45 * 1000000LL);
    // The counter runs on from midnight of the first day and does not wrap: 23:59:30 plus 45 s is
    // 86415 s, which reads as 00:00:15 on day 2.
    EXPECT_EQ((23 * 3600 + 59 * 60 + 75) * 1000000LL, HostClock::virtualMicroseconds());
    t = MVDeviceTime::getCurrentTime();
    EXPECT_EQ(2, t.day);
    EXPECT_EQ(5, t.weekday);
    EXPECT_EQ(0, t.hour);
    EXPECT_EQ(0, t.minute);
    EXPECT_EQ(15, t.second);

    // Setting the time counts from 1 January again, so 25:30 is day 2 at 01:30 although the clock
    // already stood on day 2.
    HostClock::setVirtualTime(25, 30);  // past one day: wraps to the next
    t = MVDeviceTime::getCurrentTime();
    EXPECT_EQ(2, t.day);
    EXPECT_EQ(1, t.hour);
    EXPECT_EQ(30, t.minute);
}

TEST_F(PlatformServices, RealClockIsLocalTime) {
    // Sets a virtual time first, so that useRealClock() has one to leave.
    HostClock::setVirtualTime(3, 0);
    HostClock::useRealClock();
    EXPECT_FALSE(HostClock::isVirtual());
    // The minute may turn between the calls, so the time is taken on both sides and a match with
    // either one is enough. Seconds are not compared.
    time_t before = time(nullptr);
    MVDateTime t = MVDeviceTime::getCurrentTime();
    time_t after = time(nullptr);
    bool matched = false;
    for (time_t when : {before, after}) {
        struct tm lt;
        localtime_r(&when, &lt);
        matched = matched || (t.year == lt.tm_year + 1900 && t.month == lt.tm_mon + 1 && t.day == lt.tm_mday &&
                              t.hour == lt.tm_hour && t.minute == lt.tm_min);
    }
    EXPECT_TRUE(matched);
}

TEST_F(PlatformServices, WaitModesAndObserver) {
    std::vector<long long> spans;
    HostClock::setWaitObserver([&spans](long long us) { spans.push_back(us); });
    EXPECT_EQ(1500000, MaroviTime(1, 500000).totalMicroseconds());

    HostClock::setVirtualTime(8, 0);
    HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
    EXPECT_EQ(HostClock::WaitAdvanceVirtual, HostClock::waitMode());
    MaroviTime::wait(MaroviTime(1, 0));
    MaroviTime::wait(MaroviTime(0, 500000));
    // In this mode a wait moves the virtual clock by its own length: 1 s and 0.5 s after 08:00.
    EXPECT_EQ(8 * 3600 * 1000000LL + 1500000, HostClock::virtualMicroseconds());

    HostClock::setWaitMode(HostClock::WaitInstant);
    MaroviTime::wait(MaroviTime(3600, 0));  // returns at once
    // An instant wait leaves the virtual clock where it was.
    EXPECT_EQ(8 * 3600 * 1000000LL + 1500000, HostClock::virtualMicroseconds());
    // The observer gets the full span of each wait in both modes, even when no time passes.
    EXPECT_EQ((std::vector<long long>{1000000, 500000, 3600000000LL}), spans);

    HostClock::reset();
    EXPECT_FALSE(HostClock::isVirtual());
    EXPECT_EQ(HostClock::WaitReal, HostClock::waitMode());
    // reset() brought back real waiting, so without this the next wait would take a whole second.
    HostClock::setWaitMode(HostClock::WaitInstant);
    MaroviTime::wait(MaroviTime(1, 0));
    EXPECT_EQ(3u, spans.size());  // observer gone
}
