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

#include "BoardFiles.h"
#include "HostClock.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorDebug.h"
#include "SensorFile.h"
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

// What one init does with the image-algorithm library and the switch file.
struct Floor {
    std::vector<iasim::Call> calls;
    long nSwitchChecks = 0;
};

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
    {
        // The same without the serial console: the library's traces go
        // nowhere.
        fflush(stdout);
        int nConsole = dup(1);
        int nNull = open("/dev/null", O_WRONLY);
        dup2(nNull, 1);
        long long n = least([&] { c.uinit(); }, [&] { initNow(c); });
        fflush(stdout);
        dup2(nConsole, 1);
        close(nNull);
        close(nConsole);
        print("init_existing_no_console", n);
    }
    Floor existing = recordInit(c, false);
    Floor first = recordInit(c, true);
    print("init_existing_floor", least([] {}, [&] { replay(existing); }));
    print("init_first_start_floor", least([] {}, [&] { replay(first); }));
    printf("@@ calls init_existing %zu ia %ld switch\n", existing.calls.size(), existing.nSwitchChecks);
    printf("@@ calls init_first_start %zu ia %ld switch\n", first.calls.size(), first.nSwitchChecks);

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
    print("getUIStyleFile", least([] {}, [&] { std::string s = c.getUIStyleFile(); }));
    int nFlushed = SNS_SUCCESS;
    print("flush", least([] {}, [&] { nFlushed |= c.flush(); }));
    if (nFlushed != SNS_SUCCESS) printf("@@ flush failed %d\n", nFlushed);
    c.uinit();

    if (argc > 1) {
        char* args[] = {argv[1], const_cast<char*>("--root"), const_cast<char*>("/"), const_cast<char*>("status"),
                        nullptr};
        printf("@@ memory sensorctl_status_rss %ld\n", maxRssKiB(argv[1], args));
    }
    printf("@@ costs done\n");
    return 0;
}
