// The power-cut agent of the emulated board: runs on the board's real paths
// (no device root), its lines on the serial console start with "@@ ".
//
//   board_agent OP[:G] first reports what the previous cut left, then brings
//                      the controller up and checks that it came up whole,
//                      then runs OP over and over until the plug is pulled
//                      (G: the first generation its flushes may take):
//     flush            a changed table flushed into each scheme in turn
//     firststart       every file removed, init
//     versionchange    version 7 stored, init (which cleans up and rebuilds)
//     reset            resetParameters
//     setversion       setVersion(8)
//     switchflush      a scheme switched to, a changed table flushed, another
//                      scheme switched to; every eighth round resetParameters
//     resetswitch      resetParameters and flushes in turn while a second
//                      thread switches schemes and sets values it never
//                      flushes
//   board_agent check  the report and the start only
//
// What it prints (the host's driver reads these):
//   @@ factory N G            the factory table's size and generation
//   @@ file NAME whole g=G | missing | torn SIZE REASON
//   @@ version whole V | missing | torn SIZE
//   @@ leftover NAME          a file no operation should leave
//   @@ init whole | init bad REASON
//   @@ loop OP
//   @@ do flush S G | do reset   before a flush or a reset, in the order they run
//   @@ ack flush S G | ack OP N
//
// A flushed table differs from the factory one in KEY_BRIGHTNESS and
// KEY_CONTRAST only, which carry a generation G = contrast * 100 +
// brightness; each flush of a scheme takes the next G, so that the host
// can tell an older table (lost) from the last acknowledged one.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoardFiles.h"
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "SysConfig.h"
#include "sensor.h"

namespace {

const char kModuleParams[] = "params";
const char kModuleDetail[] = "(max_scheme=4)(isInfrared=1)";
const int kModuleId = 3;
const int kSchemes = 4;
const u32 kVersion = 8;
const u32 kOldVersion = 7;

ModuleConfigure moduleConfig() { return ModuleConfigure(kModuleId, kModuleParams, kModuleDetail); }

std::string schemePath(int s) { return std::string(kConfigDir) + "/sensor" + std::to_string(s) + ".cfg"; }

// The factory table, from the style documents alone (nothing on the
// configuration partition is written).
std::vector<KeyVal> factoryTable() {
    SysConfig conf;
    memset(static_cast<void*>(&conf), 0, sizeof(conf));
    initSysConf(moduleConfig(), &conf);
    std::vector<KeyVal> table(100);
    u32 n = 0;
    char empty[1] = {'\0'};
    getFctData(conf.szUIStyle != nullptr ? conf.szUIStyle : empty, table.data(), &n);
    uinitSysConf(&conf);
    table.resize(n);
    return table;
}

int indexOf(const std::vector<KeyVal>& table, u32 key) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key) return static_cast<int>(i);
    return -1;
}

// The table a scheme starts with: the factory one, scheme 0 enabled.
std::vector<KeyVal> baseTable(const std::vector<KeyVal>& factory, int s) {
    std::vector<KeyVal> base = factory;
    int i = indexOf(base, KEY_SCHEME_ENABLE);
    if (s == 0 && i >= 0) base[i].value = 1;
    return base;
}

int generationOf(const std::vector<KeyVal>& table) {
    int b = indexOf(table, KEY_BRIGHTNESS), c = indexOf(table, KEY_CONTRAST);
    if (b < 0 || c < 0) return -1;
    return table[c].value * 100 + table[b].value;
}

bool readWhole(const std::string& path, std::string& bytes, bool& exists) {
    exists = false;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    exists = true;
    char buf[1024];
    size_t n;
    bytes.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return true;
}

// "" when the file holds a whole table of this scheme (base, or base with a
// generation); otherwise why not.
std::string tableProblem(const std::string& bytes, const std::vector<KeyVal>& base, int& g) {
    g = -1;
    if (bytes.size() != base.size() * sizeof(KeyVal)) return "size";
    std::vector<KeyVal> table(base.size());
    memcpy(static_cast<void*>(table.data()), bytes.data(), bytes.size());
    int b = indexOf(base, KEY_BRIGHTNESS), c = indexOf(base, KEY_CONTRAST);
    for (size_t i = 0; i < base.size(); ++i) {
        if (table[i].key != base[i].key) return "key";
        if (static_cast<int>(i) == b || static_cast<int>(i) == c) continue;
        // Scheme 0's enable flag is 1 from the first start; the clean-up
        // and a reset start it again.
        if (table[i].value != base[i].value) return "value";
    }
    g = generationOf(table);
    return "";
}

// Reports every scheme file and the version file; returns the generation
// found per scheme (-1 where there is none) and the version (0 when there
// is none).
std::vector<int> reportFiles(const std::vector<KeyVal>& factory, bool& allWhole, u32& version) {
    allWhole = true;
    std::vector<int> gens(kSchemes, -1);
    for (int s = 0; s < kSchemes; ++s) {
        std::string bytes;
        bool exists;
        readWhole(schemePath(s), bytes, exists);
        if (!exists) {
            printf("@@ file sensor%d.cfg missing\n", s);
            allWhole = false;
            continue;
        }
        int g;
        std::string problem = tableProblem(bytes, baseTable(factory, s), g);
        if (problem.empty()) {
            printf("@@ file sensor%d.cfg whole g=%d\n", s, g);
            gens[s] = g;
        } else {
            printf("@@ file sensor%d.cfg torn %zu %s\n", s, bytes.size(), problem.c_str());
            allWhole = false;
        }
    }
    std::string bytes;
    bool exists;
    readWhole(std::string(kConfigDir) + "/snsversion.cfg", bytes, exists);
    u32 v = 0;
    version = 0;
    if (!exists) {
        printf("@@ version missing\n");
        allWhole = false;
    } else if (bytes.size() >= 4 && (memcpy(&v, bytes.data(), 4), v == kVersion || v == kOldVersion)) {
        printf("@@ version whole %u\n", v);
        version = v;
    } else {
        printf("@@ version torn %zu\n", bytes.size());
        allWhole = false;
    }
    return gens;
}

std::vector<std::string> strayFiles() {
    std::vector<std::string> names;
    DIR* d = opendir(kConfigDir);
    if (d == nullptr) return names;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        bool known = n == "snsversion.cfg";
        for (int s = 0; s < kSchemes; ++s) known = known || n == "sensor" + std::to_string(s) + ".cfg";
        if (!known) names.push_back(n);
    }
    closedir(d);
    return names;
}

void ack(const char* op, long n) {
    printf("@@ ack %s %ld\n", op, n);
    fflush(stdout);
}

// The next generation of a scheme whose file holds `held` (-1: none), at
// least `first`.
int nextGeneration(int held, int first) {
    int g = (held < 0 ? 5050 : held) + 1;
    if (g < first) g = first;
    return g > 9999 ? 0 : g;
}

// Scheme s switched to in manual mode and a new generation flushed into
// it; acknowledged when flush succeeded and the scheme was the current one.
void flushGeneration(ISensorController& c, int s, int g) {
    printf("@@ do flush %d %d\n", s, g);
    fflush(stdout);
    c.setParamMode(0);
    c.setParamScheme(s);
    c.setParameter(KEY_BRIGHTNESS, g % 100, true);
    c.setParameter(KEY_CONTRAST, g / 100, true);
    int nCurrent = -1;
    bool bCurrent = c.getParamScheme(nCurrent) && nCurrent == s;
    if (SNS_SUCCESS != c.flush() || !bCurrent) {
        printf("@@ flush failed %d\n", s);
        return;
    }
    printf("@@ ack flush %d %d\n", s, g);
    fflush(stdout);
}

void resetAll(ISensorController& c, long n, std::vector<int>& gens, int factoryGen) {
    printf("@@ do reset\n");
    fflush(stdout);
    c.resetParameters();
    for (int& g : gens) g = factoryGen;
    ack("reset", n);
}

// Schemes switched to one after another, with a changed value set and
// never flushed, until the plug is pulled; under `turn`, which the
// flushes hold from their switch to their flush.
void switchSchemes(ISensorController& c, std::mutex& turn) {
    for (long n = 0;; ++n) {
        std::lock_guard<std::mutex> lock(turn);
        c.setParamMode(0);
        c.setParamScheme(static_cast<int>(n % kSchemes));
        c.setParameter(KEY_BRIGHTNESS, static_cast<int>(n % 100), true);
    }
}

int loop(ISensorController& c, const std::string& op, std::vector<int> gens, int first, int factoryGen) {
    printf("@@ loop %s\n", op.c_str());
    fflush(stdout);
    if (op == "switchflush") {
        for (long n = 0;; ++n) {
            int s = static_cast<int>(n % kSchemes);
            int g = nextGeneration(std::max(gens[s], first - 1), first);
            flushGeneration(c, s, g);
            gens[s] = g;
            first = g + 1;
            c.setParamScheme((s + 1) % kSchemes);
            if (n % 8 == 7) resetAll(c, n / 8, gens, factoryGen);
        }
    }
    if (op == "resetswitch") {
        std::mutex turn;
        std::thread switcher(switchSchemes, std::ref(c), std::ref(turn));
        // Runs until the plug is pulled; the thread is never joined.
        switcher.detach();
        for (long n = 0;; ++n) {
            int s = static_cast<int>(n % kSchemes);
            int g = nextGeneration(std::max(gens[s], first - 1), first);
            {
                std::lock_guard<std::mutex> lock(turn);
                flushGeneration(c, s, g);
            }
            gens[s] = g;
            first = g + 1;
            resetAll(c, n, gens, factoryGen);
        }
    }
    if (op == "flush") {
        c.setParamMode(0);
        for (long n = 0;; ++n) {
            int s = static_cast<int>(n % kSchemes);
            int g = nextGeneration(gens[s], first);
            c.setParamScheme(s);
            c.setParameter(KEY_BRIGHTNESS, g % 100, true);
            c.setParameter(KEY_CONTRAST, g / 100, true);
            if (SNS_SUCCESS != c.flush()) printf("@@ flush failed %d\n", s);
            gens[s] = g;
            printf("@@ ack flush %d %d\n", s, g);
            fflush(stdout);
        }
    }
    for (long n = 0;; ++n) {
        if (op == "firststart") {
            c.uinit();
            removeConfigFiles();
            c.init(moduleConfig());
        } else if (op == "versionchange") {
            c.uinit();
            setVersion(kOldVersion);
            c.init(moduleConfig());
        } else if (op == "reset") {
            printf("@@ do reset\n");
            fflush(stdout);
            c.resetParameters();
        } else if (op == "setversion") {
            if (0 != setVersion(kVersion)) printf("@@ setversion failed\n");
        } else {
            printf("@@ unknown operation %s\n", op.c_str());
            return 2;
        }
        ack(op.c_str(), n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr,
                "usage: board_agent flush|firststart|versionchange|reset|setversion|switchflush|resetswitch[:G]"
                "|check\n");
        return 2;
    }
    std::string op = argv[1];
    int first = 0;
    std::string::size_type colon = op.find(':');
    if (colon != std::string::npos) {
        first = atoi(op.c_str() + colon + 1);
        op.erase(colon);
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<KeyVal> factory = factoryTable();
    const int factoryGen = generationOf(factory);
    printf("@@ factory %zu %d\n", factory.size(), factoryGen);
    bool whole;
    u32 nVersion;
    std::vector<int> gens = reportFiles(factory, whole, nVersion);
    for (const std::string& n : strayFiles()) printf("@@ leftover %s\n", n.c_str());

    ISensorController c;
    c.init(moduleConfig());
    bool allWhole;
    u32 nVersionAfter;
    // After a start every file is back; a flushed table stays as it was,
    // unless the stored version asked for the clean-up.
    printf("@@ after init\n");
    std::vector<int> after = reportFiles(factory, allWhole, nVersionAfter);
    std::vector<std::string> stray = strayFiles();
    std::string bad;
    if (!allWhole) bad += " files";
    if (!stray.empty()) bad += " leftover:" + stray[0];
    if (nVersionAfter != kVersion) bad += " version";
    for (int s = 0; s < kSchemes; ++s)
        if (nVersion == kVersion && gens[s] >= 0 && after[s] != gens[s]) bad += " changed:" + std::to_string(s);
    if (bad.empty())
        printf("@@ init whole\n");
    else
        printf("@@ init bad%s\n", bad.c_str());
    fflush(stdout);
    if (op == "check") {
        c.uinit();
        return bad.empty() ? 0 : 1;
    }
    return loop(c, op, after, first, factoryGen);
}
