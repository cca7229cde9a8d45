// MVFile of the host platform: as plain as a device's.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "MVFile.h"
#include "SensorTestSupport.h"

// fsync and rename as the platform library calls them, recorded while a
// test asks for it (the executable's definitions come first).
namespace {

std::mutex g_storageMutex;
bool g_bRecordStorage = false;
std::vector<std::string> g_vecStorageCalls;
std::vector<std::string> g_vecRootPrefixes;

// A host path as a device path; a temporary file's random part as "*".
std::string asDevicePath(const std::string& hostPath) {
    std::string p = hostPath;
    for (const std::string& prefix : g_vecRootPrefixes) {
        if (p.compare(0, prefix.size(), prefix) == 0 && (p.size() == prefix.size() || p[prefix.size()] == '/')) {
            p = p.substr(prefix.size());
            break;
        }
    }
    if (p.empty()) p = "/";
    std::string::size_type tmp = p.rfind(".tmp");
    if (tmp != std::string::npos && p.size() == tmp + 10) p = p.substr(0, tmp) + ".tmp*";
    return p;
}

void recordStorageCall(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_storageMutex);
    if (g_bRecordStorage) g_vecStorageCalls.push_back(call);
}

}  // namespace

extern "C" int fsync(int fd) {
    static int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char link[PATH_MAX] = {};
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
    recordStorageCall("fsync " + asDevicePath(n > 0 ? std::string(link, n) : "?"));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*) =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    recordStorageCall("rename " + asDevicePath(from) + " " + asDevicePath(to));
    return real(from, to);
}

namespace {

std::vector<std::string> listDir(const std::string& hostDir) {
    std::vector<std::string> names;
    DIR* d = opendir(hostDir.c_str());
    if (!d) return names;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// ---- MVFile -------------------------------------------------------------

class MVFileTest : public DeviceRootTest {
protected:
    const std::string kPath = "/mnt/mtd/code/config_file/sensor0.cfg";
    std::string folder() const { return hostPath("/mnt/mtd/code/config_file"); }
    // The platform takes the paths of this machine.
    std::string path() const { return hostPath(kPath); }

    bool replace(const std::string& bytes) {
        MVFile f;
        if (!f.open(path().c_str(), MVFile::modeWrite | MVFile::modeTruncate)) return false;
        if (f.write(bytes.data(), bytes.size()) != static_cast<int>(bytes.size())) return false;
        return f.close();
    }

    // The fsync and rename calls made while fn runs, with device paths.
    template <typename Fn>
    std::vector<std::string> recordStorageCalls(Fn fn) {
        char canonical[PATH_MAX];
        {
            std::lock_guard<std::mutex> lock(g_storageMutex);
            g_vecRootPrefixes = {root()};
            if (realpath(root().c_str(), canonical) != nullptr) g_vecRootPrefixes.push_back(canonical);
            g_vecStorageCalls.clear();
            g_bRecordStorage = true;
        }
        fn();
        std::lock_guard<std::mutex> lock(g_storageMutex);
        g_bRecordStorage = false;
        return g_vecStorageCalls;
    }

    // Runs fn in a child process and returns its exit code.
    template <typename Fn>
    int inChild(Fn fn) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) _exit(fn());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(MVFileTest, ReplaceModeIs66AndCreatesMissingFolders) {
    EXPECT_EQ(1, MVFile::modeRead);
    EXPECT_EQ(66, MVFile::modeWrite | MVFile::modeTruncate);
    ASSERT_TRUE(replace("first"));
    EXPECT_EQ("first", readFile(kPath));
    ASSERT_TRUE(replace("second, longer"));
    ASSERT_TRUE(replace("3rd"));
    EXPECT_EQ("3rd", readFile(kPath));
    // No temporary file left behind.
    EXPECT_EQ(std::vector<std::string>{"sensor0.cfg"}, listDir(folder()));
}

// As plain as a device's: the file is truncated at the open and written in
// place, so a writer that dies half way leaves what it wrote so far.
TEST_F(MVFileTest, ReplacementTruncatesAndWritesInPlace) {
    writeFile(kPath, "old content");
    int rc = inChild([this] {
        MVFile f;
        if (!f.open(path().c_str(), 66)) return 1;
        if (f.write("torn", 4) != 4) return 2;
        fflush(f.getFileHandle());
        _exit(0);  // dies before close
        return 0;
    });
    ASSERT_EQ(0, rc);
    EXPECT_EQ("torn", readFile(kPath));
    EXPECT_EQ(std::vector<std::string>{"sensor0.cfg"}, listDir(folder()));
    {
        MVFile f;
        ASSERT_TRUE(f.open(path().c_str(), 66));
        EXPECT_EQ("", readFile(kPath));
        EXPECT_EQ(3, f.write("new", 3));
        EXPECT_EQ(3, f.getLength());
    }
    EXPECT_EQ("new", readFile(kPath));
}

TEST_F(MVFileTest, ShortWriteFailsTheClose) {
    writeFile(kPath, "old content");
    int rc = inChild([this] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1000, 1000};  // files may not grow past 1000 bytes
        setrlimit(RLIMIT_FSIZE, &lim);
        MVFile f;
        if (!f.open(path().c_str(), 66)) return 10;
        std::string big(65536, 'n');
        int written = f.write(big.data(), big.size());
        bool closed = f.close();
        return (written < static_cast<int>(big.size()) ? 1 : 0) | (closed ? 0 : 2);
    });
    EXPECT_EQ(3, rc);  // short count and a failed close
    EXPECT_EQ(std::string(1000, 'n'), readFile(kPath));
    EXPECT_EQ(std::vector<std::string>{"sensor0.cfg"}, listDir(folder()));
}

// A link at the name is followed, as by the C library's own open: only the
// library's replacement guards its files against a planted link.
TEST_F(MVFileTest, LinkAtTheNameIsWrittenThrough) {
    writeFile("/victim", "precious");
    writeFile(kPath, "");
    removeFile(kPath);
    ASSERT_EQ(0, symlink(hostPath("/victim").c_str(), hostPath(kPath).c_str()));
    ASSERT_TRUE(replace("scheme data"));
    EXPECT_EQ("scheme data", readFile("/victim"));
}

// Reading a file opened only for writing is refused and leaves what was
// written intact.
TEST_F(MVFileTest, ReadOnAWriteOnlyFileDoesNotSpoilTheWrite) {
    writeFile(kPath, "old");
    for (int mode : {66, static_cast<int>(MVFile::modeWrite)}) {
        SCOPED_TRACE(mode);
        MVFile f;
        ASSERT_TRUE(f.open(path().c_str(), mode));
        EXPECT_EQ(3, f.write("new", 3));
        char buf[4];
        EXPECT_EQ(-1, f.read(buf, sizeof(buf)));
        EXPECT_EQ("", f.ReadOneLine(f.getFileHandle()));
        EXPECT_TRUE(f.close());
        EXPECT_EQ("new", readFile(kPath));
        writeFile(kPath, "old");
    }
    // Read and write together still reads.
    MVFile f;
    ASSERT_TRUE(f.open(path().c_str(), MVFile::modeRead | MVFile::modeWrite));
    char buf[4] = {};
    EXPECT_EQ(3, f.read(buf, 3));
    EXPECT_EQ("old", std::string(buf));
    EXPECT_TRUE(f.close());
}

// Nothing reaches storage by itself: no file, folder or rename is flushed.
TEST_F(MVFileTest, NothingIsFlushedToStorage) {
    std::vector<std::string> calls = recordStorageCalls([this] { ASSERT_TRUE(replace("first")); });
    EXPECT_EQ(std::vector<std::string>{}, calls);
    calls = recordStorageCalls([this] { ASSERT_TRUE(replace("second")); });
    EXPECT_EQ(std::vector<std::string>{}, calls);
    EXPECT_EQ("second", readFile(kPath));
}

TEST_F(MVFileTest, ReadModeReadsCountsAndLength) {
    writeFile(kPath, "0123456789");
    MVFile f;
    EXPECT_FALSE(f.open(hostPath("/mnt/mtd/code/config_file/missing.cfg").c_str()));
    EXPECT_FALSE(fileExists("/mnt/mtd/code/config_file/missing.cfg"));
    ASSERT_TRUE(f.open(path().c_str()));
    EXPECT_EQ(10, f.getLength());
    char buf[8] = {};
    EXPECT_EQ(8, f.read(buf, 8));
    EXPECT_EQ("01234567", std::string(buf, 8));
    EXPECT_EQ(2, f.read(buf, 8));
    EXPECT_EQ(0, f.read(buf, 8));
    EXPECT_EQ(-1, f.write("x", 1));
    EXPECT_TRUE(f.close());
    EXPECT_EQ("0123456789", readFile(kPath));
}

TEST_F(MVFileTest, ClosedFileAnswersWithoutAStream) {
    MVFile f;
    char buf[4];
    EXPECT_EQ(nullptr, f.getFileHandle());
    EXPECT_EQ(-1, f.read(buf, 4));
    EXPECT_EQ(-1, f.write(buf, 4));
    EXPECT_EQ(-1, f.getLength());
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.open(nullptr, 66));
    EXPECT_FALSE(f.open("", 66));
    EXPECT_FALSE(f.open(path().c_str(), 0));
}

TEST_F(MVFileTest, WriteWithoutTruncateWritesInPlace) {
    writeFile(kPath, "abcdef");
    MVFile f;
    ASSERT_TRUE(f.open(path().c_str(), MVFile::modeWrite));
    EXPECT_EQ(2, f.write("XY", 2));
    EXPECT_TRUE(f.close());
    EXPECT_EQ("XYcdef", readFile(kPath));

    ASSERT_TRUE(f.open(hostPath("/hd1/new/file.bin").c_str(), MVFile::modeWrite));
    EXPECT_EQ(1, f.write("z", 1));
    EXPECT_TRUE(f.close());
    EXPECT_EQ("z", readFile("/hd1/new/file.bin"));
}

TEST_F(MVFileTest, ReadOneLineDropsLineEnds) {
    writeFile(kPath, "7\r\n1\n\nlast");
    MVFile f;
    ASSERT_TRUE(f.open(path().c_str()));
    FILE* s = f.getFileHandle();
    ASSERT_NE(nullptr, s);
    const char* expected[] = {"7", "1", "", "last", "", ""};
    for (const char* e : expected) EXPECT_EQ(e, f.ReadOneLine(s));
    EXPECT_EQ("", f.ReadOneLine(nullptr));
}
