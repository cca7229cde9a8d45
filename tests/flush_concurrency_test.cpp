// flush and the flash: while a flush waits for its data to reach storage,
// whatever works on the tables (the sensor thread's switches, a whole table
// applied) goes on; the flush stores the table as it was when it began.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ControllerFixture.h"
#include "Watchdog.h"

namespace {

// The library's fsync, held while a case asks for it (the executable's
// definition comes first).
std::mutex g_fsyncMutex;
std::condition_variable g_fsyncCond;
bool g_bHoldFsync = false;
bool g_bInFsync = false;

}  // namespace

extern "C" int fsync(int fd) {
    static int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    {
        std::unique_lock<std::mutex> lock(g_fsyncMutex);
        if (g_bHoldFsync) {
            g_bInFsync = true;
            g_fsyncCond.notify_all();
            g_fsyncCond.wait(lock, [] { return !g_bHoldFsync; });
        }
    }
    return real(fd);
}

namespace {

class FlushConcurrencyTest : public ControllerFixture {
protected:
    void holdFsync(bool bHold) {
        std::lock_guard<std::mutex> lock(g_fsyncMutex);
        g_bHoldFsync = bHold;
        g_bInFsync = false;
        g_fsyncCond.notify_all();
    }
    void waitInFsync() {
        std::unique_lock<std::mutex> lock(g_fsyncMutex);
        g_fsyncCond.wait(lock, [] { return g_bInFsync; });
    }
};

}  // namespace

TEST_F(FlushConcurrencyTest, TablesStayFreeWhileAFlushWaitsForStorage) {
    Watchdog watchdog("FlushConcurrencyTest.TablesStayFreeWhileAFlushWaitsForStorage");
    useSampleDevice();
    ASSERT_TRUE(c.init(config()));
    const int nBefore = value(0, KEY_BRIGHTNESS);
    ASSERT_EQ(SNS_SUCCESS, c.setParameter(KEY_BRIGHTNESS, nBefore == 61 ? 62 : 61, true));
    const int nFlushed = value(0, KEY_BRIGHTNESS);

    holdFsync(true);
    std::atomic<int> nFlushResult(-99);
    std::thread flusher([&] { nFlushResult = c.flush(); });
    waitInFsync();
    // The flush holds the host mutex, not the tables: a whole table is
    // applied, and recorded, meanwhile.
    KeyVal stKeyVal = {KEY_BRIGHTNESS, nFlushed + 1};
    EXPECT_EQ(SNS_SUCCESS, c.setParameters(&stKeyVal, 1, true));
    EXPECT_EQ(nFlushed + 1, value(0, KEY_BRIGHTNESS));
    holdFsync(false);
    flusher.join();

    EXPECT_EQ(SNS_SUCCESS, nFlushResult.load());
    // The file holds the table as the flush found it.
    std::vector<KeyVal> vecFile = fileTable(0);
    bool bFound = false;
    for (const KeyVal& kv : vecFile) {
        if (kv.key == KEY_BRIGHTNESS) {
            EXPECT_EQ(nFlushed, kv.value);
            bFound = true;
        }
    }
    EXPECT_TRUE(bFound);
}
