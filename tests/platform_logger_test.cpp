// MVLogger: record layout, folders, size bounds and rotation.
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "HostClock.h"
#include "MVLogger.h"
#include "SensorTestSupport.h"

namespace {

const char* const kLog = "/mnt/mtd/log/SensorError.log";

class MVLoggerTest : public DeviceRootTest {
protected:
    // The clock is fixed after the base SetUp(), so each stamp is known and whole files can be
    // compared as text.
    void SetUp() override {
        DeviceRootTest::SetUp();
        HostClock::setVirtualTime(12, 34, 56);
    }

    // getline drops the line end and also accepts a last line without one, so a caller that needs
    // whole records must check the final newline itself.
    std::vector<std::string> lines(const std::string& devicePath) const {
        std::vector<std::string> out;
        std::istringstream in(readFile(devicePath));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

}  // namespace

TEST_F(MVLoggerTest, EachRecordIsOneStampedLineWithTagAndText) {
    MVLogger log;
    ASSERT_TRUE(log.init(hostPath(kLog).c_str(), 10240, 3));  // creates /mnt/mtd/log
    log.writeLog("[sensor assert]", "file:ISensorController.cpp fun:uinit line:42\n");
    log.writeLog("[sensor assert]", "m_pSensorThread->stop()   ~~~Assertion failed.\n");
    // An empty text leaves no space behind the tag.
    log.writeLog("[sensor assert]", "");
    // Line breaks inside the text become one space each, with \r\n counting as one, and those at
    // the end are dropped, so a record stays on one line.
    log.writeLog("[sensor warn]", "two\nlines\r\nand CR\rend\r\n\n");
    log.writeLog(nullptr, nullptr);
    EXPECT_EQ("2026-01-01 12:34:56 [sensor assert] file:ISensorController.cpp fun:uinit line:42\n"
              "2026-01-01 12:34:56 [sensor assert] m_pSensorThread->stop()   ~~~Assertion failed.\n"
              "2026-01-01 12:34:56 [sensor assert]\n"
              "2026-01-01 12:34:56 [sensor warn] two lines and CR end\n"
              "2026-01-01 12:34:56\n",
              readFile(kLog));
}

TEST_F(MVLoggerTest, AppendsAcrossLoggersOnTheSameFile) {
    {
        MVLogger a;
        ASSERT_TRUE(a.init(hostPath(kLog).c_str(), 10240, 3));
        a.writeLog("[t]", "one");
    }
    MVLogger b;
    ASSERT_TRUE(b.init(hostPath(kLog).c_str(), 10240, 3));
    // The clock moves after init(), which shows that the stamp is taken at the write.
    HostClock::setVirtualTime(23, 59, 59);
    b.writeLog("[t]", "two");
    EXPECT_EQ("2026-01-01 12:34:56 [t] one\n2026-01-01 23:59:59 [t] two\n", readFile(kLog));
}

TEST_F(MVLoggerTest, FailuresStayInsideTheLogger) {
    MVLogger never;
    never.writeLog("[t]", "not initialised");  // writes nothing, no crash

    // A plain file in place of the folder makes it impossible to create the folder, so init() must
    // fail.
    writeFile("/mnt/mtd/log", "a file where the folder should be");
    MVLogger blocked;
    EXPECT_FALSE(blocked.init(hostPath(kLog).c_str(), 10240, 3));
    blocked.writeLog("[t]", "dropped");
    EXPECT_EQ("a file where the folder should be", readFile("/mnt/mtd/log"));

    MVLogger empty;
    EXPECT_FALSE(empty.init("", 10240, 3));
    EXPECT_FALSE(empty.init(nullptr, 10240, 3));
    empty.writeLog("[t]", "dropped");
}

// Whatever is written, there are never more than `files` files, none is
// larger than `maxBytes`, every line is a whole record, and together the
// files hold the newest records in order.
TEST_F(MVLoggerTest, RotationKeepsTheBounds) {
    // A record here takes 43 to 46 bytes, so a 200-byte file holds at most 4 of them and three
    // files at most 12 of the 100; each case writes far more than fits.
    struct Case {
        int maxBytes, files, records;
    } cases[] = {{200, 3, 100}, {10240, 3, 1500}, {120, 1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        removeFile(kLog);
        // Files left by the case before would upset both the file count and the record numbers.
        for (int i = 1; i < 5; ++i) removeFile(std::string(kLog) + "." + std::to_string(i));
        MVLogger log;
        ASSERT_TRUE(log.init(hostPath(kLog).c_str(), c.maxBytes, c.files));
        for (int i = 0; i < c.records; ++i) log.writeLog("[sensor warn]", ("record " + std::to_string(i)).c_str());

        std::vector<std::string> all;
        // Starts one past the highest allowed suffix, which must not exist, then goes from the
        // oldest file to the log itself. With 3 files: .3 is absent, then .2, .1 and the plain
        // name are read.
        for (int i = c.files; i >= 0; --i) {
            std::string p = i ? std::string(kLog) + "." + std::to_string(i) : std::string(kLog);
            if (i >= c.files) {
                EXPECT_FALSE(fileExists(p)) << p;
                continue;
            }
            ASSERT_TRUE(fileExists(p)) << p;
            std::string bytes = readFile(p);
            EXPECT_LE(bytes.size(), static_cast<size_t>(c.maxBytes)) << p;
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ('\n', bytes.back());
            for (const std::string& l : lines(p)) all.push_back(l);
        }
        ASSERT_FALSE(all.empty());
        // If n records survive they must be the last n: with 12 left of 100 the first is number
        // 88, and each later line is one higher.
        int first = c.records - static_cast<int>(all.size());
        EXPECT_GT(first, 0);  // something was rotated away
        for (size_t k = 0; k < all.size(); ++k)
            EXPECT_EQ("2026-01-01 12:34:56 [sensor warn] record " + std::to_string(first + k), all[k]);
    }
}

TEST_F(MVLoggerTest, OverlongRecordIsCutToOneFile) {
    MVLogger log;
    ASSERT_TRUE(log.init(hostPath(kLog).c_str(), 64, 3));
    log.writeLog("[t]", std::string(500, 'x').c_str());
    std::string bytes = readFile(kLog);
    ASSERT_EQ(64u, bytes.size());
    // The stamp, the tag and their spaces take 24 bytes and the newline 1, which leaves 39 of the
    // 64 for the text.
    EXPECT_EQ("2026-01-01 12:34:56 [t] " + std::string(39, 'x') + "\n", bytes);
}

// A rotation that cannot move the full file aside (here a folder is in the
// way) empties it instead of letting it grow past its bound.
TEST_F(MVLoggerTest, BoundHoldsWhenARotationCannotRename) {
    const int kMax = 200;
    writeFile(std::string(kLog) + ".1/blocker", "x");  // "<log>.1" is a folder with content
    MVLogger log;
    // With two files the only place to rotate to is ".1", and a file cannot be renamed over a
    // folder.
    ASSERT_TRUE(log.init(hostPath(kLog).c_str(), kMax, 2));
    for (int i = 0; i < 50; ++i) {
        log.writeLog("[sensor warn]", ("record " + std::to_string(i)).c_str());
        // Checked after each write, since a file that grew too far and was emptied later would
        // pass a check at the end.
        ASSERT_LE(readFile(kLog).size(), static_cast<size_t>(kMax)) << i;
    }
    std::vector<std::string> v = lines(kLog);
    ASSERT_FALSE(v.empty());
    // The newest record is there, so the file is emptied before a record is written and not after
    // it.
    EXPECT_EQ("2026-01-01 12:34:56 [sensor warn] record 49", v.back());
    EXPECT_EQ("x", readFile(std::string(kLog) + ".1/blocker"));
}
