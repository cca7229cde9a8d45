// What reaches storage when the merged style is kept: the camera's /tmp is
// a tmpfs, so its copy is renamed into place without any flush, while the
// configuration folder's files still are flushed with their folder. And
// the kept style is the same document without indentation.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "SensorFile.h"
#include "SensorTestSupport.h"

namespace {

std::mutex g_callMutex;
bool g_bRecord = false;
std::string g_strRoot;
std::vector<std::string> g_vecCalls;
std::vector<std::string> g_vecFolders;  // mkdir calls, apart: every replacement's

// A host path below the test's root as a device path.
std::string devicePathOf(const std::string& hostPath) {
    if (!g_strRoot.empty() && hostPath.compare(0, g_strRoot.size(), g_strRoot) == 0)
        return hostPath.substr(g_strRoot.size());
    return hostPath;
}

void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_callMutex);
    if (g_bRecord) g_vecCalls.push_back(call);
}

}  // namespace

// The library's fsync and rename (the executable's definitions come first).
extern "C" int fsync(int fd) {
    static int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char link[PATH_MAX] = {};
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
    record("fsync " + devicePathOf(n > 0 ? std::string(link, static_cast<size_t>(n)) : "?"));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*) =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    record("rename to " + devicePathOf(to));
    return real(from, to);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    static int (*real)(const char*, mode_t) = reinterpret_cast<int (*)(const char*, mode_t)>(dlsym(RTLD_NEXT, "mkdir"));
    {
        std::lock_guard<std::mutex> lock(g_callMutex);
        if (g_bRecord) g_vecFolders.push_back(devicePathOf(path));
    }
    return real(path, mode);
}

namespace {

const char kIndentedStyle[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<root>\n"
    "    <tab key=\"a\">\n"
    "        <item id=\"34\" value=\"50\">\n"
    "            <choice index=\"1\" name=\"one two\" />\n"
    "        </item>\n"
    "    </tab>\n"
    "    <tab key=\"b\" />\n"
    "</root>\n";

std::string printed(const std::string& text) {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

class TmpfsSyncTest : public DeviceRootTest {
protected:
    template <typename Fn>
    std::vector<std::string> callsOf(Fn fn) {
        char canonical[PATH_MAX];
        {
            std::lock_guard<std::mutex> lock(g_callMutex);
            g_strRoot = realpath(root().c_str(), canonical) != nullptr ? canonical : root();
            g_vecCalls.clear();
            g_vecFolders.clear();
            g_bRecord = true;
        }
        fn();
        std::lock_guard<std::mutex> lock(g_callMutex);
        g_bRecord = false;
        return g_vecCalls;
    }

    std::string merge(std::vector<std::string>& calls) {
        ModuleConfig config;
        memset(&config, 0, sizeof(config));
        char* ui_style = strdup(kIndentedStyle);
        char diversity[] = "<r A=\"1\"><Delete tab_key=\"b\" /></r>";
        calls = callsOf([&] { EXPECT_EQ(SNS_SUCCESS, mergeStyle(&config, &ui_style, diversity)); });
        std::string merged = ui_style;
        free(ui_style);
        return merged;
    }
};

TEST_F(TmpfsSyncTest, MergedStyleGoesToTmpByRenameWithoutFlush) {
    writeFile("/tmp/merge_style.xml", "old");
    std::vector<std::string> calls;
    std::string merged = merge(calls);
    EXPECT_EQ((std::vector<std::string>{"rename to /tmp/merge_style.xml"}), calls);
    EXPECT_EQ(merged, readFile("/tmp/merge_style.xml"));
}

TEST_F(TmpfsSyncTest, KeptStyleIsTheSameDocumentWithoutIndentation) {
    std::vector<std::string> calls;
    std::string merged = merge(calls);
    EXPECT_EQ(std::string::npos, merged.find('\n'));
    EXPECT_EQ(std::string::npos, merged.find("  "));
    EXPECT_EQ(printed(kIndentedStyle), printed(merged));
    // Text inside attributes keeps its own blanks.
    EXPECT_NE(std::string::npos, merged.find("name=\"one two\""));
}

TEST_F(TmpfsSyncTest, ConfigurationFilesAreStillFlushedWithTheirFolder) {
    writeFile("/mnt/mtd/code/config_file/snsversion.cfg", "old");
    char szName[] = "/mnt/mtd/code/config_file/snsversion.cfg";
    char bytes[] = {1, 2, 3, 4};
    std::vector<std::string> calls = callsOf([&] { EXPECT_EQ(4, saveToFile(szName, bytes, sizeof(bytes))); });
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("fsync /mnt/mtd/code/config_file/snsversion.cfg.tmp", 0)) << calls[0];
    EXPECT_EQ("rename to /mnt/mtd/code/config_file/snsversion.cfg", calls[1]);
    EXPECT_EQ("fsync /mnt/mtd/code/config_file", calls[2]);
}

// A folder that is there is only opened: a flush makes no folder. One
// that is missing is made, level by level, and the file goes into it.
TEST_F(TmpfsSyncTest, ConfigurationFolderIsMadeOnlyWhenMissing) {
    writeFile("/mnt/mtd/code/config_file/snsversion.cfg", "old");
    char szName[] = "/mnt/mtd/code/config_file/snsversion.cfg";
    char bytes[] = {1, 2, 3, 4};
    callsOf([&] { EXPECT_EQ(4, saveToFile(szName, bytes, sizeof(bytes))); });
    EXPECT_EQ(std::vector<std::string>{}, g_vecFolders);
    EXPECT_EQ(std::string(bytes, sizeof(bytes)), readFile("/mnt/mtd/code/config_file/snsversion.cfg"));

    ASSERT_EQ(0, system(("rm -rf '" + hostPath("/mnt/mtd/code") + "'").c_str()));
    std::vector<std::string> calls = callsOf([&] { EXPECT_EQ(4, saveToFile(szName, bytes, sizeof(bytes))); });
    EXPECT_NE(g_vecFolders.end(), std::find(g_vecFolders.begin(), g_vecFolders.end(), "/mnt/mtd/code"));
    EXPECT_EQ("/mnt/mtd/code/config_file", g_vecFolders.empty() ? "" : g_vecFolders.back());
    EXPECT_EQ(std::string(bytes, sizeof(bytes)), readFile("/mnt/mtd/code/config_file/snsversion.cfg"));
    // The new folder reaches storage in its parent, the file in it.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "fsync /mnt/mtd/code"));
    EXPECT_EQ("fsync /mnt/mtd/code/config_file", calls.empty() ? "" : calls.back());
}

}  // namespace
