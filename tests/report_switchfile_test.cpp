// What a refresh of the debug level reads of the switch file: the read
// system calls of the refreshing thread and the bytes they gave, as the
// kernel counts them for the thread (/proc/thread-self/io), less what
// reading those counts costs.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "ControllerFixture.h"
#include "SensorDebug.h"
#include "SensorTestSupport.h"

namespace {

struct ReadCounts {
    long reads = 0;
    long bytes = 0;
};

long field(const char* text, const char* name) {
    const char* p = strstr(text, name);
    return p == nullptr ? -1 : atol(p + strlen(name));
}

// The calling thread's read system calls and the bytes they gave so far.
bool threadReads(ReadCounts& counts) {
    int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    counts.reads = field(text, "syscr:");
    counts.bytes = field(text, "rchar:");
    return counts.reads >= 0 && counts.bytes >= 0;
}

const char kSign[] = "/mnt/mtd/sign/Debug.sign";

// Bytes by which the length of the counts' own text may differ between two
// readings of them.
const long kCountTextSlack = 32;

class SwitchFileReadTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        ReadCounts a, b;
        if (!threadReads(a) || !threadReads(b)) GTEST_SKIP() << "the kernel counts no reads per thread here";
        m_stOwnCost.reads = b.reads - a.reads;
        m_stOwnCost.bytes = b.bytes - a.bytes;
    }
    void TearDown() override {
        clearDebugSign();
        updateDebugLevel();
        DeviceRootTest::TearDown();
    }

    // One refresh; the reads and bytes it took of the file.
    void refresh(long& nReads, long& nBytes) {
        ReadCounts a, b;
        ASSERT_TRUE(threadReads(a));
        updateDebugLevel();
        ASSERT_TRUE(threadReads(b));
        nReads = b.reads - a.reads - m_stOwnCost.reads;
        nBytes = b.bytes - a.bytes - m_stOwnCost.bytes;
    }

    ReadCounts m_stOwnCost;
};

const long kMiB = 1L << 20;
// The largest block a refresh reads at once.
const long kBlock = 64 * 1024;

struct LineCase {
    const char* what;
    std::string content;
    int level;
    bool enAssert;
    long maxReads;
    long maxBytes;
};

std::string blanks(long n) { return std::string(static_cast<size_t>(n), ' '); }

TEST_F(SwitchFileReadTest, LongLinesAreSkippedInBlocksAndTheSecondIsReadOnlyAsFarAsItsLevel) {
    const LineCase cases[] = {
        // The usual file: both lines in one read of a small block.
        {"two short lines", "6\n1\n", 6, true, 1, 4},
        {"carriage returns", "6\r\n1\r\n", 6, true, 1, 6},
        {"empty file", "", 1, false, 1, 0},
        {"empty lines", "\n\n", 1, false, 1, 2},
        {"one line without its end", "5", 5, false, 2, 1},
        {"a comment after the level", "6 level for the field test, aborts on for the lab run\n1\n", 6, true, 1, 60},
        {"first line of 63 characters", "6" + blanks(62) + "\n1\n", 6, true, 2, 66},
        {"first line of 64 characters", "6" + blanks(63) + "\n1\n", 6, true, 2, 67},
        // Only the first bytes of a line count: as many blanks hide the level.
        {"blanks before the level beyond the kept bytes", blanks(100) + "7\n1\n", 0, true, 2, 104},
        // A long first line: skipped in large blocks.
        {"first line of 1 MiB", "7" + blanks(kMiB) + "\n1\n", 7, true, 2 + kMiB / kBlock, kMiB + kBlock},
        {"first line of 3 MiB", "4" + blanks(3 * kMiB) + "\n0\n", 4, false, 2 + 3 * kMiB / kBlock, 3 * kMiB + kBlock},
        // A long second line: only its first bytes are read.
        {"second line of 1 MiB", "6\n1" + blanks(kMiB) + "\n", 6, true, 2, 2 * 64},
        {"second line of 1 MiB without its end", "6\n1" + blanks(kMiB), 6, true, 2, 2 * 64},
        {"blanks before the abort beyond the kept bytes", "6\n" + blanks(70) + "1\n", 6, false, 2, 2 + 63},
        {"both lines of 1 MiB", "5" + blanks(kMiB) + "\n1" + blanks(kMiB) + "\n", 5, true, 2 + kMiB / kBlock,
         kMiB + kBlock},
        // Beyond the bound of a line the rest reads as the end of the file.
        {"first line beyond 4 MiB", "3" + blanks(5 * kMiB) + "\n1\n", 3, false, 2 + 4 * kMiB / kBlock, 4 * kMiB},
    };
    for (const LineCase& tc : cases) {
        SCOPED_TRACE(tc.what);
        setDebugSign(tc.content);
        g_nDebugLevel = 55;
        g_bEnAssert = !tc.enAssert;
        long nReads = 0, nBytes = 0;
        refresh(nReads, nBytes);
        EXPECT_EQ(tc.level, g_nDebugLevel.load());
        EXPECT_EQ(tc.enAssert, g_bEnAssert.load());
        EXPECT_LE(1, nReads);
        EXPECT_LE(nReads, tc.maxReads);
        EXPECT_LE(nBytes, tc.maxBytes + kCountTextSlack);
    }
}

// A key set through the map passes three report points (its trace and
// the two around its command): each reads the switch file once, whether the
// level prints its report or not.
class KeyReportReadTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        ReadCounts a, b;
        if (!threadReads(a) || !threadReads(b)) GTEST_SKIP() << "the kernel counts no reads per thread here";
        m_nOwnReads = b.reads - a.reads;
        setUpTables(2, schemeTable({{KEY_CONTRAST, 50}}));
        A::setCurScheme(c, 0);
    }
    void TearDown() override {
        clearDebugSign();
        updateDebugLevel();
        ControllerFixture::TearDown();
    }

    // The read system calls of fn, less those of the counting.
    template <typename Fn>
    long readsOf(Fn fn) {
        ReadCounts a, b;
        EXPECT_TRUE(threadReads(a));
        fn();
        EXPECT_TRUE(threadReads(b));
        return b.reads - a.reads - m_nOwnReads;
    }

    long m_nOwnReads = 0;
};

TEST_F(KeyReportReadTest, EachReportPointOfAKeyReadsTheSwitchFileOnce) {
    struct LevelCase {
        const char* sign;
        bool prints;
    };
    const LevelCase cases[] = {{"1\n", false}, {"5\n", false}, {"6\n", true}};
    int32_t nValue = 60;
    for (const LevelCase& tc : cases) {
        SCOPED_TRACE(tc.sign);
        setDebugSign(tc.sign);
        const long nRefresh = readsOf([] { updateDebugLevel(); });
        ASSERT_LE(1, nRefresh);
        KeyVal stKeyVal = {KEY_CONTRAST, ++nValue};
        long nReads = 0;
        std::string out =
            captureStdout([&] { nReads = readsOf([&] { EXPECT_EQ(0, c.setParameters(&stKeyVal, 1, true)); }); });
        EXPECT_EQ(3 * nRefresh, nReads);
        EXPECT_EQ(nValue, value(0, KEY_CONTRAST));
        const std::string strSet = "set KEY_CONTRAST (2353," + std::to_string(nValue) + ")";
        const std::string strBegin = "cmd:2353 dir:0 val:" + std::to_string(nValue) + " =====================begin";
        const std::string strEnd = "cmd:2353 dir:0 val:" + std::to_string(nValue) + " =====================end";
        EXPECT_EQ(tc.prints, out.find(strSet) != std::string::npos) << out;
        EXPECT_EQ(tc.prints, out.find(strBegin) != std::string::npos) << out;
        EXPECT_EQ(tc.prints, out.find(strEnd) != std::string::npos) << out;
    }
}

}  // namespace
