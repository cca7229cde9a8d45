// Costs of the library on the emulated board, counted in guest
// instructions: the board runs with "-icount shift=0", where the guest's
// clock advances one nanosecond per instruction executed (and, with
// "sleep=off", jumps over idle time without counting it). Each figure is the
// least of a few runs (a pass of the sensor thread may fall into one).
//
//   board_costs [SENSORCTL]   prints "@@ cost NAME INSTRUCTIONS" and
//                             "@@ memory NAME KIB" lines
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "BoardFiles.h"
#include "HostClock.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "SysConfig.h"
#include "iasim.h"

namespace {

const char kSwitchFile[] = "/mnt/mtd/sign/Debug.sign";
const int kRuns = 3;

long g_nSwitchChecks = 0;

long long nowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

ModuleConfigure moduleConfig() { return ModuleConfigure(3, "params", "(max_scheme=4)(isInfrared=1)"); }

// Least instruction count of fn over kRuns runs; before runs prepare (not
// counted).
long long least(const std::function<void()>& prepare, const std::function<void()>& fn) {
    long long best = -1;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        long long t0 = nowNs();
        fn();
        long long t = nowNs() - t0;
        if (best < 0 || t < best) best = t;
    }
    return best;
}

void print(const char* name, long long n) { printf("@@ cost %s %lld\n", name, n); }

// init with its one-second wait skipped (the wait is no cost: the board
// idles through it); the sensor thread sleeps its real second afterwards.
void initNow(ISensorController& c) {
    HostClock::setWaitMode(HostClock::WaitInstant);
    c.init(moduleConfig());
    HostClock::setWaitMode(HostClock::WaitReal);
}

// What one operation does with the image-algorithm library and the switch
// file: its floor replays exactly that.
struct Floor {
    std::vector<iasim::Call> calls;
    long nSwitchChecks = 0;
};

// The calls and switch-file checks of one run of fn.
Floor record(const std::function<void()>& fn) {
    iasim::setJournaling(true);
    iasim::clearJournal();
    long n0 = g_nSwitchChecks;
    fn();
    Floor f;
    f.nSwitchChecks = g_nSwitchChecks - n0;
    f.calls = iasim::journal();
    iasim::setJournaling(false);
    return f;
}

Floor recordInit(ISensorController& c, bool firstStart) {
    c.uinit();
    if (firstStart) removeConfigFiles();
    iasim::setJournaling(true);
    iasim::clearJournal();
    long n0 = g_nSwitchChecks;
    initNow(c);
    Floor f;
    f.nSwitchChecks = g_nSwitchChecks - n0;
    f.calls = iasim::journal();
    iasim::setJournaling(false);
    return f;
}

// The same calls with nothing around them.
void replay(const Floor& f) {
    std::vector<int32_t> buf(128);
    for (const iasim::Call& call : f.calls) {
        std::fill(buf.begin(), buf.end(), 0);
        std::copy(call.in.begin(), call.in.end(), buf.begin());
        ia_ioctrl(static_cast<ia_cmd_e>(call.cmd), call.opt, buf.data());
    }
    for (long i = 0; i < f.nSwitchChecks; ++i) updateDebugLevel();
}

std::string readWhole(const char* path) {
    std::string bytes;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) bytes.append(buf, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

// A bare power-safe replacement of path by bytes: a temporary file beside
// it written and brought to storage, renamed over it, its folder brought to
// storage.
bool replaceBare(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    int dir = open(kConfigDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    return ok;
}

// One parse (without row and column tracking) and one print of a style.
void parseAndPrint(const char* style) {
    TiXmlDocument doc;
    doc.SetTabSize(0);
    doc.Parse(style, nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    std::string text = printer.Str();
}

// Instructions of one call of fn: the least of kRuns runs of 1000 calls,
// so that the clock's microseconds resolve single instructions.
long long perCall(const std::function<void()>& fn) {
    const int kCalls = 1000;
    return least([] {},
                 [&] {
                     for (int i = 0; i < kCalls; ++i) fn();
                 }) /
           kCalls;
}

// What fn measures with the serial console out of the way: the library's
// output goes nowhere.
long long withoutConsole(const std::function<long long()>& fn) {
    fflush(stdout);
    int nConsole = dup(1);
    int nNull = open("/dev/null", O_WRONLY);
    dup2(nNull, 1);
    long long n = fn();
    fflush(stdout);
    dup2(nConsole, 1);
    close(nNull);
    close(nConsole);
    return n;
}

long maxRssKiB(const char* program, char* const argv[]) {
    pid_t pid = fork();
    if (pid == 0) {
        // Its output is not ours to print.
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execv(program, argv);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ru.ru_maxrss;
}

}  // namespace

// Counts the switch-file checks of the library (each report point refreshes
// the debug level from that file).
extern "C" int access(const char* path, int mode) {
    typedef int (*AccessFn)(const char*, int);
    static AccessFn real = reinterpret_cast<AccessFn>(dlsym(RTLD_NEXT, "access"));
    if (strcmp(path, kSwitchFile) == 0) ++g_nSwitchChecks;
    return real(path, mode);
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    iasim::setJournaling(false);
    ISensorController c;

    // The heap the library holds once it runs.
    struct mallinfo2 m0 = mallinfo2();
    initNow(c);
    struct mallinfo2 m1 = mallinfo2();
    printf("@@ memory heap_after_init %zu\n", (m1.uordblks - m0.uordblks + 1023) / 1024);

    print("init_existing", least([&] { c.uinit(); }, [&] { initNow(c); }));
    print("init_first_start", least(
                                  [&] {
                                      c.uinit();
                                      removeConfigFiles();
                                  },
                                  [&] { initNow(c); }));
    print("init_existing_no_console", withoutConsole([&] { return least([&] { c.uinit(); }, [&] { initNow(c); }); }));
    Floor existing = recordInit(c, false);
    Floor first = recordInit(c, true);
    print("init_existing_floor", least([] {}, [&] { replay(existing); }));
    print("init_first_start_floor", least([] {}, [&] { replay(first); }));
    printf("@@ calls init_existing %zu ia %ld switch\n", existing.calls.size(), existing.nSwitchChecks);
    printf("@@ calls init_first_start %zu ia %ld switch\n", first.calls.size(), first.nSwitchChecks);

    // Where one switch-file refresh goes: the system call itself, the
    // kernel's walk of the path one component after another, and what the
    // library adds around its access. The kernel copies a path from a
    // word-aligned address a word at a time, from any other byte by byte
    // (ARMv5 has no fast unaligned loads): the same path costs more when
    // its text happens to sit off a word boundary.
    print("switch_refresh", perCall([] { updateDebugLevel(); }));
    alignas(4) static char szPaths[6][32];
    const char* const kPaths[] = {kSwitchFile, "/", "/mnt", "/mnt/mtd", "/mnt/mtd/sign"};
    for (int i = 0; i < 5; ++i) strcpy(szPaths[i], kPaths[i]);
    strcpy(szPaths[5] + 1, kSwitchFile);
    print("switch_access", perCall([] { access(szPaths[0], F_OK); }));
    print("switch_access_unaligned", perCall([] { access(szPaths[5] + 1, F_OK); }));
    print("syscall_getppid", perCall([] { getppid(); }));
    print("access_root", perCall([] { access(szPaths[1], F_OK); }));
    print("access_mnt", perCall([] { access(szPaths[2], F_OK); }));
    print("access_mnt_mtd", perCall([] { access(szPaths[3], F_OK); }));
    print("access_mnt_mtd_sign", perCall([] { access(szPaths[4], F_OK); }));
    printf("@@ switch file %s\n", access(kSwitchFile, F_OK) == 0 ? "present" : "absent");

    // A whole table, every value other than the one applied: each key is
    // sent.
    // Scheme 0 stays current: flush writes its file.
    c.setParamMode(0);
    c.setParamScheme(0);
    std::vector<KeyVal> applied;
    {
        // The keys of the table (the style's order), their applied values
        // read through the public interface.
        KeyVal keys[100];
        u32 n = 0;
        std::string style = c.getUIStyleFile();
        std::vector<char> text(style.begin(), style.end());
        text.push_back('\0');
        getFctData(text.data(), keys, &n);
        for (u32 i = 0; i < n; ++i) {
            int v = 0;
            if (c.getParameter(static_cast<int>(keys[i].key), v)) applied.push_back({keys[i].key, v});
        }
    }
    std::vector<KeyVal> changed = applied;
    // The scheme's window keys stay: they go to no library, and flush
    // stores only a valid window.
    for (KeyVal& kv : changed)
        if (kv.key < KEY_SCHEME_ENABLE || kv.key > KEY_SCHEME_END_MIN) kv.value ^= 1;
    bool flip = false;
    print("apply_whole_table", least([] {},
                                     [&] {
                                         std::vector<KeyVal>& t = flip ? applied : changed;
                                         flip = !flip;
                                         c.setParameters(t.data(), static_cast<u32>(t.size()), true);
                                     }));
    printf("@@ calls apply_whole_table %zu keys\n", changed.size());
    {
        // Its floor: the same calls and refreshes, from the table as the
        // last run left it.
        std::vector<KeyVal>& t = flip ? applied : changed;
        Floor f = record([&] { c.setParameters(t.data(), static_cast<u32>(t.size()), true); });
        flip = !flip;
        print("apply_whole_table_floor", least([] {}, [&] { replay(f); }));
        printf("@@ calls apply_whole_table_floor %zu ia %ld switch\n", f.calls.size(), f.nSwitchChecks);
    }
    {
        // One public setParameter, its value changed each time (the first
        // key that one command carries: brightness).
        int v = 0;
        c.getParameter(KEY_BRIGHTNESS, v);
        print("setParameter", perCall([&] { c.setParameter(KEY_BRIGHTNESS, v ^= 1, true); }));
        Floor f = record([&] { c.setParameter(KEY_BRIGHTNESS, v ^= 1, true); });
        const Floor ioctrl{f.calls, 0};
        print("setParameter_ioctrl", perCall([&] { replay(ioctrl); }));
        print("setParameter_floor", perCall([&] { replay(f); }));
        printf("@@ calls setParameter_floor %zu ia %ld switch\n", f.calls.size(), f.nSwitchChecks);
    }
    print("getUIStyleFile", least([] {}, [&] { std::string s = c.getUIStyleFile(); }));
    // Its lines for the shutter keys go to the console whatever the debug
    // level.
    print("getUIStyleFile_no_console",
          withoutConsole([&] { return least([] {}, [&] { std::string s = c.getUIStyleFile(); }); }));
    {
        std::string style = g_stSysConf.szUIStyle != nullptr ? g_stSysConf.szUIStyle : "";
        print("getUIStyleFile_floor", least([] {}, [&] { parseAndPrint(style.c_str()); }));
    }
    int nFlushed = SNS_SUCCESS;
    print("flush", least([] {}, [&] { nFlushed |= c.flush(); }));
    if (nFlushed != SNS_SUCCESS) printf("@@ flush failed %d\n", nFlushed);
    {
        // The same bytes to the same file, replaced as simply as can be.
        int nScheme = 0;
        c.getParamScheme(nScheme);
        char path[64];
        snprintf(path, sizeof(path), "/mnt/mtd/code/config_file/sensor%d.cfg", nScheme);
        std::string bytes = readWhole(path);
        bool bReplaced = true;
        print("flush_floor", least([] {}, [&] { bReplaced = replaceBare(path, bytes) && bReplaced; }));
        if (!bReplaced || bytes.empty()) printf("@@ flush floor failed\n");
    }
    c.uinit();

    if (argc > 1) {
        char* args[] = {argv[1], const_cast<char*>("--root"), const_cast<char*>("/"), const_cast<char*>("status"),
                        nullptr};
        printf("@@ memory sensorctl_status_rss %ld\n", maxRssKiB(argv[1], args));
    }
    printf("@@ costs done\n");
    return 0;
}
