// Report facility under several threads: failed checks from many threads
// while the switch file changes keep every log record whole and complete.
#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ControllerFixture.h"
#include "HostClock.h"
#include "SensorReport.h"

namespace {

const char kLog[] = "/mnt/mtd/log/SensorError.log";
const int kThreads = 4;
const int kChecks = 10;

void failingChecks(int t) {
    for (int i = 0; i < kChecks; ++i) {
        int nOk = 0;
        SNS_ASSERT(nOk == 1, "t(%d) i(%d)\n", t, i);
    }
}

class ReportConcurrencyTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        HostClock::setVirtualTime(8, 0, 0);
    }
};

TEST_F(ReportConcurrencyTest, ChecksFromManyThreadsWhileTheSwitchFileChanges) {
    std::atomic<bool> done(false);
    std::string out = captureStdout([&] {
        // Every content the refresh can see here prints and logs failed
        // checks without aborting: "0", "1", a half-written or empty file.
        std::thread writer([&] {
            for (int n = 0; !done.load(); ++n) setDebugSign(n % 2 ? "0\n0\n" : "1\n0\n");
        });
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) workers.emplace_back(failingChecks, t);
        for (std::thread& w : workers) w.join();
        done = true;
        writer.join();
    });
    EXPECT_FALSE(g_bEnAssert.load());

    // Reports of several threads may interleave between their pieces, never inside one.
    EXPECT_EQ(kThreads * kChecks, failedChecks(out, "nOk == 1"));

    // Each record is one whole line; each check left its three records.
    std::istringstream log(readFile(kLog));
    std::map<std::string, int> records;
    for (std::string line; std::getline(log, line);) ++records[line];
    const std::string stamp = "2026-01-01 08:00:00 [sensor assert] ";
    const std::string location = stamp + "file:report_concurrency_test.cpp fun:failingChecks line:";
    int nLocation = 0;
    for (const auto& r : records)
        if (r.first.compare(0, location.size(), location) == 0) nLocation += r.second;
    EXPECT_EQ(kThreads * kChecks, nLocation);
    EXPECT_EQ(kThreads * kChecks, records[stamp + "nOk == 1   ~~~Assertion failed."]);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kChecks; ++i)
            EXPECT_EQ(1, records[stamp + "t(" + std::to_string(t) + ") i(" + std::to_string(i) + ")"]) << t << " " << i;
    size_t nLines = 0;
    for (const auto& r : records) nLines += static_cast<size_t>(r.second);
    EXPECT_EQ(static_cast<size_t>(3 * kThreads * kChecks), nLines);
}

}  // namespace
