// Cost of applying whole tables: a scheme switch with nothing changed (every
// record skipped by the cache), a forced switch (every record sent), and the
// key-command map search that every record pays; and the report point that
// every command passes twice: the refresh from the switch file (absent,
// small, 1 MB) and the mapping of its device path. Beside their floors, on
// the sample device tree (bench/costs.sh counts the same probes'
// instructions): the controller's whole table sent, getUIStyleFile, and
// init on an existing tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "CostProbes.h"
#include "DevicePath.h"
#include "DeviceRoot.h"
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyVal.h"
#include "SySystem.h"
#include "iasim.h"

typedef ISensorControllerTestAccess A;

namespace {

// The keys of the map that take a plain value, as a full table would.
std::vector<KeyVal> fullTable() {
    std::vector<KeyVal> t = {{KEY_SCHEME_ENABLE, 1}, {KEY_SCHEME_START_HOUR, 0}, {KEY_SCHEME_START_MIN, 0},
                             {KEY_SCHEME_END_HOUR, 24}, {KEY_SCHEME_END_MIN, 0}};
    const u32 keys[] = {KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_SHARPNESS, KEY_METER_AREA,
                        KEY_EXPOSE_MODE, KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_MAX_GAIN, KEY_FIX_GAIN,
                        KEY_IRIS_SWITCH, KEY_WB_MODE, KEY_R_GAIN, KEY_B_GAIN, KEY_DN_MODE, KEY_DELAY,
                        KEY_IR_SWITCH, KEY_IR_MODE, KEY_2D_NR_SWITCH, KEY_2D_NR_STRG_M, KEY_3D_NR_SWITCH,
                        KEY_3D_NR_STRG_M, KEY_WDR_STRG, KEY_HLC_SWITCH, KEY_BLC_SWITCH, KEY_DEFLG_SWITCH,
                        KEY_GAMMA, KEY_DN_AF_MODE, KEY_FREEZE, KEY_MZOOM_SPEED};
    for (u32 k : keys) t.push_back({k, 1});
    return t;
}

struct Bench {
    Bench() {
        static std::string root = [] {
            char tmpl[] = "/tmp/sns-bench-XXXXXX";
            return std::string(mkdtemp(tmpl));
        }();
        DeviceRoot::set(root);
        snsReadDeviceRoot();
        iasim::reset();
        memset(&g_stSysConf, 0, sizeof(g_stSysConf));
        g_stSysConf.nSchemeSum = 4;
        table = fullTable();
        A::buildKeyCmdMap(c);
        A::setupSchemeTables(c, table);
        A::setCurScheme(c, 0);
    }
    ~Bench() { c.uinit(); }
    ISensorController c;
    std::vector<KeyVal> table;
};

void BM_ApplyTableAllCached(benchmark::State& state) {
    Bench b;
    KeyVal* row = A::row(b.c, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.c.setParameters(row, static_cast<u32>(b.table.size()), true));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.table.size()));
}
BENCHMARK(BM_ApplyTableAllCached);

void BM_ApplyTableForced(benchmark::State& state) {
    Bench b;
    KeyVal* row = A::row(b.c, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.c.setParameters(row, static_cast<u32>(b.table.size()), false));
        iasim::clearJournal();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.table.size()));
}
BENCHMARK(BM_ApplyTableForced);

void BM_FindLastKeyOfMap(benchmark::State& state) {
    Bench b;
    keycmd out;
    for (auto _ : state) {
        keycmd* map = g_pKeyCmdMap;
        benchmark::DoNotOptimize(b.c.findFromKeyCmdMap(map, KEY_DN_AF_MODE, out));
    }
}
BENCHMARK(BM_FindLastKeyOfMap);

void BM_TableToText(benchmark::State& state) {
    Bench b;
    KeyVal* row = A::row(b.c, 0);
    for (auto _ : state) {
        std::string out;
        keyval_st2str(out, row, static_cast<u32>(b.table.size()));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TableToText);

// A device root of its own with the switch file given (none when empty).
struct SwitchFileRoot {
    explicit SwitchFileRoot(const std::string& content) {
        char tmpl[] = "/tmp/sns-bench-sign-XXXXXX";
        root = mkdtemp(tmpl);
        DeviceRoot::set(root);
        snsReadDeviceRoot();
        if (content.empty()) return;
        std::string dir = root + "/mnt/mtd/sign";
        std::string cmd = "mkdir -p '" + dir + "'";
        if (system(cmd.c_str()) != 0) return;
        std::ofstream(dir + "/Debug.sign", std::ios::binary) << content;
    }
    ~SwitchFileRoot() {
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0) return;
    }
    std::string root;
};

// Argument: 0 no switch file, 1 the lines "1" and "0", 2 the same followed
// by 1 MB. The last two cost the same: one read of the first bytes.
void BM_ReportPointRefresh(benchmark::State& state) {
    const std::string contents[] = {"", "1\n0\n", "1\n0\n" + std::string(1 << 20, 'x')};
    SwitchFileRoot r(contents[state.range(0)]);
    for (auto _ : state) updateDebugLevel();
    benchmark::DoNotOptimize(g_nDebugLevel.load());
}
BENCHMARK(BM_ReportPointRefresh)->Arg(0)->Arg(1)->Arg(2);

// Argument: 0 the root "/" (the camera: the path passes through), 1 a root
// folder (two copies on the stack, no heap allocation).
void BM_DevicePathOfTheSwitchFile(benchmark::State& state) {
    DeviceRoot::set(state.range(0) == 0 ? "/" : "/tmp/sns-bench-root");
    snsReadDeviceRoot();
    for (auto _ : state) {
        withHostPath("/mnt/mtd/sign/Debug.sign", [](const char* szHost) {
            benchmark::DoNotOptimize(szHost);
            return 0;
        });
    }
}
BENCHMARK(BM_DevicePathOfTheSwitchFile)->Arg(0)->Arg(1);

// The clean-up command's runner, from a caller holding the given number of
// MB of touched heap (0, 256): a camera application is a large process, and
// a runner that copies the caller pays for its size.
void BM_ShellRunner(benchmark::State& state) {
    std::vector<char> heap(static_cast<size_t>(state.range(0)) << 20, 1);
    for (auto _ : state) benchmark::DoNotOptimize(sy_system("true", 30));
    benchmark::DoNotOptimize(heap.data());
}
BENCHMARK(BM_ShellRunner)->Arg(0)->Arg(256)->Unit(benchmark::kMicrosecond);

// A fresh copy of the sample device tree.
struct SampleRoot {
    SampleRoot() {
        char tmpl[] = "/tmp/sns-bench-device-XXXXXX";
        path = mkdtemp(tmpl);
        std::string cmd = "cp -r '" SNS_SOURCE_DIR "/device/.' '" + path + "'";
        if (system(cmd.c_str()) != 0) path.clear();
    }
    ~SampleRoot() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) return;
    }
    std::string path;
};

// Each iteration runs the probe and empties the simulator's journal.
template <void (*Probe)(costs::Run&)>
void BM_Probe(benchmark::State& state) {
    SampleRoot root;
    costs::Run r(root.path);
    for (auto _ : state) {
        Probe(r);
        iasim::clearJournal();
    }
    benchmark::DoNotOptimize(r.nResult);
}
BENCHMARK_TEMPLATE(BM_Probe, costs::applyTable)->Name("BM_ApplyWholeTable");
BENCHMARK_TEMPLATE(BM_Probe, costs::applyFloor)->Name("BM_ApplyWholeTableFloor");
BENCHMARK_TEMPLATE(BM_Probe, costs::uiStyle)->Name("BM_UIStyleFile");
BENCHMARK_TEMPLATE(BM_Probe, costs::styleFloor)->Name("BM_UIStyleFileFloor");

// init on the tree that the first init left (uinit between, untimed).
void BM_InitExistingTree(benchmark::State& state) {
    SampleRoot root;
    costs::Run r(root.path);
    for (auto _ : state) {
        state.PauseTiming();
        r.c.uinit();
        state.ResumeTiming();
        costs::initAgain(r);
        state.PauseTiming();
        costs::A::thread(r.c)->stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitExistingTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
