// Whole-file replacement by the library itself, on the plain platform whose
// MVFile writes in place and never syncs: leftovers of a cut replacement go
// at the next start, and a failed fsync or rename is a failed write.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "ControllerFixture.h"
#include "DeviceRoot.h"

// fsync and rename as the library calls them; a case can make one fail
// (the executable's definitions come first).
namespace {

std::mutex g_mutex;
std::string g_strFailFsyncOf;   // host path ending
std::string g_strFailRenameTo;  // host path ending

bool endsWith(const std::string& s, const std::string& end) {
    return !end.empty() && s.size() >= end.size() && 0 == s.compare(s.size() - end.size(), end.size(), end);
}

void failFsyncOf(const std::string& end) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strFailFsyncOf = end;
}

void failRenameTo(const std::string& end) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strFailRenameTo = end;
}

}  // namespace

extern "C" int fsync(int fd) {
    static int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char link[PATH_MAX] = {};
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (n > 0 && endsWith(std::string(link, n), g_strFailFsyncOf)) {
            errno = EIO;
            return -1;
        }
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*) =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (endsWith(to, g_strFailRenameTo)) {
            errno = EIO;
            return -1;
        }
    }
    return real(from, to);
}

namespace {

const char kConfigDir[] = "/mnt/mtd/code/config_file";
const char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";

class ReplaceTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useSampleDevice();
    }
    void TearDown() override {
        failFsyncOf("");
        failRenameTo("");
        ControllerFixture::TearDown();
    }
    std::vector<std::string> configFolder() const { return listFolder(hostPath(kConfigDir)); }
};

const std::vector<std::string> kWholeFolder = {"sensor0.cfg", "sensor1.cfg", "sensor2.cfg", "sensor3.cfg",
                                               "snsversion.cfg"};

TEST_F(ReplaceTest, LeftoversOfEveryKindGoAtTheNextStart) {
    ASSERT_TRUE(c.init(config()));
    c.uinit();
    EXPECT_EQ(kWholeFolder, configFolder());
    std::string tables[4];
    for (int i = 0; i < 4; ++i) tables[i] = readFile(schemeFile(i));

    // What cut replacements leave: the fixed names of the library, one of a
    // scheme beyond the count, and the names a replacing platform makes.
    const char* leftovers[] = {"sensor1.cfg.tmp", "snsversion.cfg.tmp", "sensor9.cfg.tmp", "sensor0.cfg.tmpAb12Cd",
                               "snsversion.cfg.tmpXy34Zw"};
    for (const char* name : leftovers) writeFile(std::string(kConfigDir) + "/" + name, "half");
    // A leftover that is a link goes; what it points at stays.
    writeFile("/hd1/victim", "precious");
    ASSERT_EQ(0, symlink(hostPath("/hd1/victim").c_str(), hostPath(schemeFile(2) + ".tmp").c_str()));
    // Files of other names stay.
    writeFile(std::string(kConfigDir) + "/notes.tmp", "mine");
    writeFile(std::string(kConfigDir) + "/sensorX.cfg.tmp", "mine");

    std::string out = captureStdout([&] { ASSERT_TRUE(c.init(config())); });
    EXPECT_EQ(0, anyFailedChecks(out)) << out;
    EXPECT_EQ((std::vector<std::string>{"notes.tmp", "sensor0.cfg", "sensor1.cfg", "sensor2.cfg", "sensor3.cfg",
                                        "sensorX.cfg.tmp", "snsversion.cfg"}),
              configFolder());
    EXPECT_EQ("precious", readFile("/hd1/victim"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tables[i], readFile(schemeFile(i))) << i;
}

// Where the write fails: the fsync of the written temporary file, its
// rename over the table, or the fsync of the folder after the rename.
struct Failure {
    const char* what;
    const char* condition;
    bool fsyncTemp, rename, fsyncFolder;
    bool replaced;  // after a failed folder fsync the new file is in place, but maybe not on storage
};

const Failure kFailures[] = {
    {"fsync of the temporary file", "0 == fsync(fileno(file.getFileHandle()))", true, false, false, false},
    {"rename", "0 == rename(temp_name, file_name)", false, true, false, false},
    {"fsync of the folder", "0 == fsync(folder)", false, false, true, true},
};

TEST_F(ReplaceTest, FailedFsyncOrRenameFailsFlushAndKeepsTheOldTable) {
    ASSERT_TRUE(c.init(config()));
    ASSERT_TRUE(c.setParamMode(0));
    ASSERT_TRUE(c.setParamScheme(1));
    const std::string old = readFile(schemeFile(1));
    int value = 70;
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, ++value, true));
        const std::string target = hostPath(schemeFile(1));
        failFsyncOf(f.fsyncTemp ? "/sensor1.cfg.tmp" : f.fsyncFolder ? "/config_file" : "");
        failRenameTo(f.rename ? "/sensor1.cfg" : "");
        int nRet = SNS_SUCCESS;
        std::string out = captureStdout([&] { nRet = c.flush(); });
        failFsyncOf("");
        failRenameTo("");
        EXPECT_NE(SNS_SUCCESS, nRet);
        std::vector<PrintedCheck> checks = printedChecks(out);
        ASSERT_EQ(1u, checks.size()) << out;
        EXPECT_EQ(f.condition, checks[0].condition);
        EXPECT_EQ("file_name(/mnt/mtd/code/config_file/sensor1.cfg)\n", checks[0].detail);
        if (f.replaced) {
            EXPECT_EQ(value, valueOf(fileTable(1), KEY_BRIGHTNESS));
        } else {
            EXPECT_EQ(old, readFile(schemeFile(1)));
        }
        EXPECT_EQ(kWholeFolder, configFolder());  // no temporary file stays
        // The next flush that succeeds stores the table.
        ASSERT_EQ(SNS_SUCCESS, c.flush());
        EXPECT_EQ(value, valueOf(fileTable(1), KEY_BRIGHTNESS));
        writeFile(schemeFile(1), old);
    }
}

TEST_F(ReplaceTest, FailedFsyncOrRenameFailsSetVersionAndKeepsTheOldVersion) {
    const std::string v7("\x07\x00\x00\x00", 4);
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.what);
        writeFile(kVersionFile, v7);
        failFsyncOf(f.fsyncTemp ? "/snsversion.cfg.tmp" : f.fsyncFolder ? "/config_file" : "");
        failRenameTo(f.rename ? "/snsversion.cfg" : "");
        int nRet = 0;
        std::string out = captureStdout([&] { nRet = setVersion(8); });
        failFsyncOf("");
        failRenameTo("");
        EXPECT_EQ(-1, nRet);
        EXPECT_EQ(std::vector<std::string>{f.condition}, printedConditions(out));
        EXPECT_EQ(f.replaced ? std::string("\x08\x00\x00\x00", 4) : v7, readFile(kVersionFile));
        EXPECT_EQ(std::vector<std::string>{"snsversion.cfg"}, configFolder());
    }
}

// The inspection copy goes to "/tmp", which anyone may write: a link planted
// at its name or at a fixed temporary name is never written through, and no
// temporary file stays.
TEST_F(ReplaceTest, InspectionCopyIsNeverWrittenThroughAPlantedLink) {
    writeFile("/hd1/victim", "precious");
    writeFile("/tmp/.keep", "");
    ASSERT_EQ(0, symlink(hostPath("/hd1/victim").c_str(), hostPath("/tmp/merge_style.xml").c_str()));
    ASSERT_EQ(0, symlink(hostPath("/hd1/victim").c_str(), hostPath("/tmp/merge_style.xml.tmp").c_str()));
    ModuleConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    strcpy(cfg.szDetail, "(A=1)");
    char* style = strdup("<s><t key=\"a\" /><t key=\"b\" /></s>");
    char div[] = "<r A=\"1\"><Delete tab_key=\"b\" /></r>";
    ASSERT_EQ(SNS_SUCCESS, mergeStyle(&cfg, &style, div));
    std::string merged = style;
    free(style);
    EXPECT_EQ("precious", readFile("/hd1/victim"));
    EXPECT_EQ(merged, readFile("/tmp/merge_style.xml"));
    EXPECT_EQ((std::vector<std::string>{".keep", "merge_style.xml", "merge_style.xml.tmp"}),
              listFolder(hostPath("/tmp")));
}

}  // namespace
