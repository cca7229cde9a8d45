// Scheme files behind links: a chain that goes on past the bound or loops
// is reported and nothing is written through it, at a flush and at the
// start; a link that leads out of the configuration folder gets its
// temporary file made exclusively, and no link planted at a temporary name
// leads the write elsewhere.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ControllerFixture.h"
#include "SensorReplace.h"

// Another user of a folder that the library writes through a link: it
// plants a link to a victim at a temporary name as soon as the name is
// free (after the library removed it) or made (after the library created
// it), so that a write that opens the name by following links goes to the
// victim.
namespace {

std::mutex g_mutex;
std::string g_strPlantFolder;        // host folder whose temporary names get links
std::string g_strVictim;             // host path the planted links lead to
std::vector<std::string> g_vecMade;  // names mkstemp made there

bool inPlantFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_strPlantFolder.empty() && path.compare(0, g_strPlantFolder.size() + 1, g_strPlantFolder + "/") == 0;
}

std::string victim() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_strVictim;
}

void plantAt(const std::string& name) {
    std::string strVictim = victim();
    if (strVictim.empty()) return;
    std::string strAside = name + ".moved";
    if (0 == rename(name.c_str(), strAside.c_str())) unlink(strAside.c_str());
    if (0 != symlink(strVictim.c_str(), name.c_str())) abort();
}

int afterMkstemp(int fd, char* name) {
    if (fd >= 0 && inPlantFolder(name)) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_vecMade.push_back(name);
        }
        plantAt(name);
    }
    return fd;
}

}  // namespace

extern "C" int unlink(const char* path) {
    static int (*real)(const char*) = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "unlink"));
    int nRet = real(path);
    size_t n = strlen(path);
    if (n > 4 && 0 == strcmp(path + n - 4, ".tmp") && inPlantFolder(path)) plantAt(path);
    return nRet;
}

// With 64-bit file offsets on a 32-bit machine the declaration names
// mkstemp64, and so does this definition.
#if defined(__USE_FILE_OFFSET64) && !defined(__LP64__)
#define SNS_MKSTEMP_NAME "mkstemp64"
#else
#define SNS_MKSTEMP_NAME "mkstemp"
#endif

extern "C" int mkstemp(char* tmpl) {
    static int (*real)(char*) = reinterpret_cast<int (*)(char*)>(dlsym(RTLD_NEXT, SNS_MKSTEMP_NAME));
    return afterMkstemp(real(tmpl), tmpl);
}

namespace {

const char kConfigDir[] = "/mnt/mtd/code/config_file";
const char kData[] = "/mnt/data";

// Every name below a host folder with what it is: a link's text, or a
// file's bytes.
std::map<std::string, std::string> folderState(const std::string& hostDir) {
    std::map<std::string, std::string> state;
    for (const std::string& name : listFolder(hostDir)) {
        std::string path = hostDir + "/" + name;
        char szLink[PATH_MAX];
        ssize_t n = readlink(path.c_str(), szLink, sizeof(szLink) - 1);
        if (n > 0) {
            state[name] = "-> " + std::string(szLink, static_cast<size_t>(n));
            continue;
        }
        FILE* f = fopen(path.c_str(), "rb");
        std::string bytes;
        if (f != nullptr) {
            char buf[4096];
            size_t got;
            while ((got = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, got);
            fclose(f);
        }
        state[name] = bytes;
    }
    return state;
}

std::vector<KeyVal> sampleTable(u32 n, int32_t base) {
    std::vector<KeyVal> t;
    for (u32 i = 0; i < n; ++i) t.push_back({0x2000u + i, base + static_cast<int32_t>(i)});
    return t;
}

class LinksTest : public ControllerFixture {
protected:
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_strPlantFolder.clear();
            g_strVictim.clear();
            g_vecMade.clear();
        }
        ControllerFixture::TearDown();
    }

    // A chain of links from the device path first, through the names of
    // the list (relative to the configuration folder), the last naming
    // what it names.
    void linkChain(const std::string& first, const std::vector<std::string>& names, const std::string& end) {
        std::vector<std::string> chain = names;
        chain.push_back(end);
        std::string from = hostPath(first);
        for (const std::string& to : chain) {
            ASSERT_EQ(0, symlink(to.c_str(), from.c_str())) << from;
            from = hostPath(std::string(kConfigDir) + "/" + to);
        }
    }
    std::map<std::string, std::map<std::string, std::string>> flash() {
        return {{kConfigDir, folderState(hostPath(kConfigDir))}, {kData, folderState(hostPath(kData))}};
    }
};

std::vector<std::string> names(const char* stem, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::string(stem) + std::to_string(i));
    return v;
}

struct ChainCase {
    const char* what;
    std::vector<std::string> links;  // the links after the scheme file's own
    std::string end;                 // what the last link names
    bool stored;
    const char* detail;  // of the report, with "<root>" for the configuration folder
};

// flush's write: through a chain of 8 links to its end; past 8 links or
// in a loop nowhere, with one report naming the chain, and every link
// and file as it was.
TEST_F(LinksTest, AChainPastTheBoundOrALoopIsReportedAndNothingChanges) {
    const std::string kEnd = "../../../data/sensor0.cfg";
    const ChainCase cases[] = {
        {"eight links", names("l", 7), kEnd, true, nullptr},
        {"nine links", names("l", 8), kEnd, false, "links loop or go past 8 at (<dir>/l7)"},
        {"a loop of two", {"a"}, "sensor0.cfg", false, "links loop or go past 8 at (<dir>/sensor0.cfg)"},
        {"a link to itself", {}, "sensor0.cfg", false, "links loop or go past 8 at (<dir>/sensor0.cfg)"},
        {"a loop behind two links", {"a", "b", "c"}, "b", false, "links loop or go past 8 at (<dir>/b)"},
    };
    const std::string kOld = tableBytes(sampleTable(6, 100));
    for (const ChainCase& tc : cases) {
        SCOPED_TRACE(tc.what);
        ASSERT_EQ(0, system(("rm -rf '" + hostPath(kConfigDir) + "' '" + hostPath(kData) + "'").c_str()));
        writeFile(std::string(kData) + "/sensor0.cfg", kOld);
        writeFile(std::string(kConfigDir) + "/snsversion.cfg", std::string("\x08\0\0\0", 4));
        linkChain(schemeFile(0), tc.links, tc.end);
        auto before = flash();

        std::vector<KeyVal> table = sampleTable(6, 200);
        char szName[64];
        snprintf(szName, sizeof(szName), "%s", schemeFile(0).c_str());
        int nRet = 0;
        std::string out = captureStdout([&] { nRet = keyValToFile(szName, table.data(), 6); });

        auto after = flash();
        if (tc.stored) {
            EXPECT_EQ(SNS_SUCCESS, nRet);
            EXPECT_EQ("", out);
            before[kData]["sensor0.cfg"] = tableBytes(table);
            EXPECT_EQ(before, after);
            continue;
        }
        EXPECT_NE(SNS_SUCCESS, nRet);
        EXPECT_EQ(before, after);
        std::string detail = tc.detail;
        const std::string dir = hostPath(kConfigDir);
        for (size_t pos; (pos = detail.find("<dir>")) != std::string::npos;) detail.replace(pos, 5, dir);
        PrintedChecks checks = printedChecks(out);
        checks.resize(1);
        EXPECT_EQ((PrintedCheck{"SensorFile.cpp", "resolveLinks", "links of file_name end within 8",
                                "file_name(" + schemeFile(0) + ") " + detail + "\n"}),
                  checks[0])
            << out;
    }
}

// The start with scheme 1 in a loop and scheme 2 behind nine links: both
// are reported, scheme 2's table is read from the chain's end, scheme 1
// keeps the factory values, and no link or file changes; a flush of either
// fails.
TEST_F(LinksTest, TheStartReportsChainsWithoutAnEndAndLoadsWhatItCan) {
    useSampleDevice();
    HostClock::setWaitMode(HostClock::WaitInstant);
    ASSERT_TRUE(c.init(config()));
    ASSERT_TRUE(c.setParamMode(0));
    c.uinit();
    std::vector<KeyVal> stored2 = fileTable(2);
    ASSERT_FALSE(stored2.empty());
    int32_t nBrightness = valueOf(stored2, KEY_BRIGHTNESS) + 9;
    setValueIn(stored2, KEY_BRIGHTNESS, nBrightness);
    writeFile(std::string(kData) + "/sensor2.cfg", tableBytes(stored2));
    removeFile(schemeFile(1));
    removeFile(schemeFile(2));
    linkChain(schemeFile(1), {"x"}, "sensor1.cfg");
    linkChain(schemeFile(2), names("m", 8), "../../../data/sensor2.cfg");
    auto before = flash();

    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    ASSERT_TRUE(c.setParamMode(0));
    EXPECT_EQ(before, flash());
    EXPECT_LE(2, failedChecks(out, "links of file_name end within 8")) << out;
    EXPECT_NE(std::string::npos, out.find("file_name(" + schemeFile(1) + ") links loop or go past 8 at (")) << out;
    EXPECT_NE(std::string::npos, out.find("file_name(" + schemeFile(2) + ") links loop or go past 8 at (")) << out;
    EXPECT_EQ(nBrightness, value(2, KEY_BRIGHTNESS));
    EXPECT_EQ(row(4), row(1)) << "scheme 1 keeps the factory values";

    for (int scheme : {1, 2}) {
        SCOPED_TRACE(scheme);
        ASSERT_TRUE(c.setParamScheme(scheme));
        ASSERT_EQ(0, c.setParameter(KEY_CONTRAST, 11, true));
        std::string flushed = captureStdout([&] { EXPECT_EQ(-1, c.flush()); });
        EXPECT_LE(1, failedChecks(flushed, "links of file_name end within 8")) << flushed;
        EXPECT_EQ(before, flash());
    }
}

// A link that leads out of the configuration folder: the temporary file
// beside its target is made by mkstemp under a name of its own, and a link
// that another user plants at it (or at the fixed name an earlier
// replacement used) never takes the write: the victim keeps its bytes, and
// the flush fails with a report rather than write elsewhere.
TEST_F(LinksTest, ATemporaryFileOutsideTheFolderIsMadeExclusivelyAndNeverFollowed) {
    const std::string kOld = tableBytes(sampleTable(6, 100));
    writeFile(std::string(kData) + "/sensor0.cfg", kOld);
    writeFile("/hd1/victim", "precious");
    writeFile(std::string(kConfigDir) + "/.keep", "");
    ASSERT_EQ(0, symlink(hostPath("/mnt/data/sensor0.cfg").c_str(), hostPath(schemeFile(0)).c_str()));
    char szName[64];
    snprintf(szName, sizeof(szName), "%s", schemeFile(0).c_str());

    // Unattacked: stored at the target, through a name mkstemp made.
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_strPlantFolder = hostPath(kData);
    }
    std::vector<KeyVal> table = sampleTable(6, 200);
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyValToFile(szName, table.data(), 6)); });
    EXPECT_EQ("", out);
    EXPECT_EQ(tableBytes(table), readFile(std::string(kData) + "/sensor0.cfg"));
    EXPECT_EQ((std::vector<std::string>{"sensor0.cfg"}), listFolder(hostPath(kData)));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(1u, g_vecMade.size());
        for (const std::string& made : g_vecMade)
            EXPECT_EQ(hostPath(kData) + "/sensor0.cfg.", made.substr(0, made.size() - 6));
        g_vecMade.clear();
        g_strVictim = hostPath("/hd1/victim");
    }

    // Attacked: every temporary name gets a link to the victim.
    std::vector<KeyVal> other = sampleTable(6, 300);
    out = captureStdout([&] { EXPECT_NE(SNS_SUCCESS, keyValToFile(szName, other.data(), 6)); });
    EXPECT_EQ("precious", readFile("/hd1/victim"));
    EXPECT_EQ(tableBytes(table), readFile(std::string(kData) + "/sensor0.cfg"));
    char szLink[PATH_MAX];
    ssize_t n = readlink(hostPath(schemeFile(0)).c_str(), szLink, sizeof(szLink) - 1);
    ASSERT_LT(0, n);
    EXPECT_EQ(hostPath("/mnt/data/sensor0.cfg"), std::string(szLink, static_cast<size_t>(n)));
    EXPECT_EQ((std::vector<std::string>{"sensor0.cfg"}), listFolder(hostPath(kData)));
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "keyValToFile",
                                        "file.open(file_name, MVFile::modeWrite | MVFile::modeTruncate)",
                                        "file_name(" + schemeFile(0) + ")\n"},
                                       {"SensorFile.cpp", "keyValToFile", "nSize == sizeof(KeyVal)*p_nKeyValSum",
                                        "nSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(6)\n"}}));
}

}  // namespace
