// Power cuts at every point of the library's file operations. Each operation
// runs once in a child process (powercut_runner) with a preload library that
// records what it does to the files below "/mnt/mtd/code" (fstrace.c); the
// host platform is the plain one, whose MVFile writes in place and never
// syncs. For every prefix of the trace, every tree that a cut there may
// leave (CrashModel.h) is checked: each scheme file holds its whole old or
// whole new table (or is missing while the clean-up command runs), the
// version file is whole, and a fresh controller started on the tree comes
// up with whole tables and files.
#include <ctype.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <set>

#include "ControllerFixture.h"
#include "CrashModel.h"
#include "DevicePath.h"
#include "DeviceRoot.h"
#include "HostClock.h"

class PowerCutTest;

namespace {

const char kTop[] = "/mnt/mtd/code";
const char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
const std::string kVersion8("\x08\x00\x00\x00", 4);
const std::string kVersion7("\x07\x00\x00\x00", 4);
const int kSchemes = 4;

// Content of a file, or its absence.
struct Content {
    bool present = false;
    std::string bytes;
    bool operator==(const Content& o) const { return present == o.present && (!present || bytes == o.bytes); }
};

Content contentIn(const FsTree& tree, const std::string& path) {
    Content c;
    auto it = tree.files.find(path);
    if (it != tree.files.end()) {
        c.present = true;
        c.bytes = it->second;
    }
    return c;
}

std::vector<std::string> checkedFiles() {
    std::vector<std::string> files;
    for (int i = 0; i < kSchemes; ++i) files.push_back(schemeFile(i));
    files.push_back(kVersionFile);
    return files;
}

struct Scenario {
    const char* name;
    const char* op;  // of powercut_runner
    bool cleansUp;   // the operation deletes every scheme file
    void (*prepare)(PowerCutTest&);
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct Tally {
    size_t ops = 0;        // recorded operations
    size_t points = 0;     // crash points: before the first operation and after each
    size_t states = 0;     // trees over all points, one per combination of choices
    size_t distinct = 0;   // distinct trees, each started on
    size_t torn = 0;       // files neither whole old nor whole new, over the distinct trees
    size_t badStarts = 0;  // distinct trees on which a start did not come up whole
    size_t notStored = 0;  // trees after the operation returned in which its files are not all new
    std::vector<std::string> examples;
};

}  // namespace

class PowerCutTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        char real[PATH_MAX];
        ASSERT_NE(nullptr, realpath(root().c_str(), real));
        m_strRealRoot = real;
        DeviceRoot::set(m_strRealRoot);
        snsReadDeviceRoot();
        copySampleDevice();
        HostClock::setVirtualTime(12, 0);
    }

public:
    void writeFileAt(const std::string& devicePath, const std::string& bytes) { writeFile(devicePath, bytes); }
    // A first start, as the device comes up with no files.
    void firstStart() {
        ISensorController ctl;
        captureStdout([&] { ctl.init(config()); });
        ctl.uinit();
    }
    // Every scheme file holds values of its own that the factory table lacks.
    void ownValues() {
        for (int i = 0; i < kSchemes; ++i) {
            std::vector<KeyVal> t = fileTable(i);
            setValueIn(t, KEY_CONTRAST, 10 + i);
            writeFile(schemeFile(i), tableBytes(t));
        }
    }

protected:
    // Runs op of powercut_runner under the recorder; its trace.
    std::vector<FsOp> record(const char* op) {
        std::string log = m_strRealRoot + "/fstrace.log";
        unlink(log.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            // Its reports are of no interest here; failures show in its status.
            if (!freopen("/dev/null", "w", stdout)) _exit(126);
            setenv("LD_PRELOAD", SNS_FSTRACE_LIB, 1);
            setenv("SNS_FSTRACE_LOG", log.c_str(), 1);
            setenv("SNS_FSTRACE_ROOT", m_strRealRoot.c_str(), 1);
            setenv("SNS_FSTRACE_ONLY", kTop, 1);
            setenv("SENSOR_DEVICE_ROOT", m_strRealRoot.c_str(), 1);
            // The recorder is loaded ahead of a sanitizer's runtime.
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            execl(SNS_POWERCUT_RUNNER, SNS_POWERCUT_RUNNER, op, static_cast<char*>(nullptr));
            _exit(127);
        }
        // Watchdog: the operation takes well under a second.
        int status = 0;
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 60000) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << op << ": the runner hung";
                return {};
            }
            usleep(1000);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << op << ": status " << status;
        std::vector<FsOp> ops = readTrace(log);
        unlink(log.c_str());
        return ops;
    }

    // Starts a fresh controller on tree; what it found wrong.
    std::vector<std::string> startOn(const FsTree& tree, const std::map<std::string, Content>& oldFiles,
                                     const std::map<std::string, Content>& newFiles) {
        std::vector<std::string> faults;
        writeTree(m_strRealRoot, kTop, tree);
        ISensorController ctl;
        captureStdout([&] { ctl.init(config()); });
        FsTree after = readTree(m_strRealRoot, kTop);
        bool bWasCurrent = contentIn(tree, kVersionFile) == Content{true, kVersion8};
        for (int i = 0; i < kSchemes; ++i) {
            const std::string file = schemeFile(i);
            Content c = contentIn(after, file);
            if (!c.present) {
                faults.push_back("after init " + file + " is missing");
                continue;
            }
            // A start that found another version recreates every file.
            bool bWhole = c == newFiles.at(file) || (bWasCurrent && c == oldFiles.at(file));
            if (!bWhole)
                faults.push_back("after init " + file + " holds " + std::to_string(c.bytes.size()) +
                                 " bytes of neither table");
            KeyVal* row = A::row(ctl, i);
            std::string rowBytes(reinterpret_cast<const char*>(row), sizeof(KeyVal) * A::keyValSum(ctl));
            if (rowBytes != c.bytes) faults.push_back("after init row " + std::to_string(i) + " differs from its file");
        }
        if (!(contentIn(after, kVersionFile) == Content{true, kVersion8}))
            faults.push_back("after init the version file is not 8");
        ctl.uinit();
        return faults;
    }

    Tally explore(const Scenario& s) {
        Tally t;
        s.prepare(*this);
        FsTree initial = readTree(m_strRealRoot, kTop);
        std::map<std::string, Content> oldFiles, newFiles;
        for (const std::string& f : checkedFiles()) oldFiles[f] = contentIn(initial, f);

        std::vector<FsOp> ops = record(s.op);
        FsTree final = readTree(m_strRealRoot, kTop);
        for (const std::string& f : checkedFiles()) newFiles[f] = contentIn(final, f);
        EXPECT_FALSE(ops.empty()) << s.name << ": nothing recorded";

        t.ops = ops.size();
        CrashModel model(initial, kTop);
        std::set<FsTree> seen;
        std::vector<FsTree> all;
        auto collect = [&] {
            ++t.points;
            for (FsTree& tree : model.crashStates()) {
                ++t.states;
                if (seen.insert(tree).second) all.push_back(tree);
            }
        };
        collect();
        for (const FsOp& op : ops) {
            if (!model.apply(op)) ADD_FAILURE() << s.name << ": the model cannot follow " << describe(op);
            collect();
        }
        // The recorder saw everything: the trace replayed gives the tree on disk.
        EXPECT_TRUE(model.live() == final) << s.name << ": the trace does not give the tree on disk";
        // What the operation reported done is on storage: a cut after it
        // returned leaves only the new files.
        for (const FsTree& tree : model.crashStates()) {
            for (const std::string& f : checkedFiles()) {
                if (!(contentIn(tree, f) == newFiles[f])) {
                    ++t.notStored;
                    break;
                }
            }
        }

        t.distinct = all.size();
        for (const FsTree& tree : all) {
            std::vector<std::string> faults;
            for (const std::string& f : checkedFiles()) {
                Content c = contentIn(tree, f);
                bool bScheme = f != kVersionFile;
                if (c == oldFiles[f] || c == newFiles[f]) continue;
                if (!c.present && bScheme && s.cleansUp) continue;
                ++t.torn;
                faults.push_back(f + (c.present ? " torn (" + std::to_string(c.bytes.size()) + " bytes)" : " lost"));
            }
            std::vector<std::string> startFaults = startOn(tree, oldFiles, newFiles);
            if (!startFaults.empty()) ++t.badStarts;
            faults.insert(faults.end(), startFaults.begin(), startFaults.end());
            if (!faults.empty() && t.examples.size() < 5) {
                std::string e;
                for (const std::string& f : faults) e += "\n    " + f;
                t.examples.push_back(e);
            }
        }
        return t;
    }

    std::string m_strRealRoot;
};

namespace {

const Scenario kScenarios[] = {
    // A first start writes every scheme file and the version file.
    {"first start", "start", false, [](PowerCutTest&) {}},
    // A start that finds version 7 deletes every scheme file and writes them anew.
    {"start after a version change", "start", true,
     [](PowerCutTest& t) {
         t.firstStart();
         t.ownValues();
         t.writeFileAt(kVersionFile, kVersion7);
     }},
    // Every scheme flushed with a changed value (the start before rewrites
    // the version file).
    {"flush of every scheme", "flush", false,
     [](PowerCutTest& t) {
         t.firstStart();
         t.ownValues();
     }},
    // Every scheme file holds its own table or the factory one at every
    // point: none is missing, so that no file system can bring back an
    // older one by undoing a removal.
    {"resetParameters", "reset", false,
     [](PowerCutTest& t) {
         t.firstStart();
         t.ownValues();
     }},
    {"setVersion", "setversion", false,
     [](PowerCutTest& t) {
         t.firstStart();
         t.writeFileAt(kVersionFile, kVersion7);
     }},
};

}  // namespace

class PowerCutEveryOperation : public PowerCutTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(PowerCutEveryOperation, EveryCutLeavesWholeFilesAndAWholeStart) {
    const Scenario& s = GetParam();
    auto start = std::chrono::steady_clock::now();
    Tally t = explore(s);
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << s.name << ": " << t.ops << " operations, " << t.points << " crash points, " << t.states
              << " crash states, " << t.distinct << " distinct trees started on; " << t.torn << " torn or lost files, "
              << t.badStarts << " starts not whole, " << t.notStored << " not stored at the end; " << ms << " ms"
              << std::endl;
    std::string examples;
    for (const std::string& e : t.examples) examples += "\n  tree:" + e;
    EXPECT_EQ(0u, t.torn) << examples;
    EXPECT_EQ(0u, t.badStarts) << examples;
    EXPECT_EQ(0u, t.notStored);
    // Cuts inside the operation were explored, not only before and after it.
    EXPECT_GT(t.distinct, 2u);
}

INSTANTIATE_TEST_SUITE_P(Operations, PowerCutEveryOperation, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });
