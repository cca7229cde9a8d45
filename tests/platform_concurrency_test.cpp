// GThread start/stop semantics, waits on a stopping thread, and the
// thread safety of the logger, the clock hooks and the simulator.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GThread.h"
#include "HostClock.h"
#include "MVDeviceTime.h"
#include "MVLogger.h"
#include "MaroviTime.h"
#include "SensorTestSupport.h"
#include "ia_ioctrl.h"
#include "iasim.h"

namespace {

// A latch the test and the thread body meet at.
class Signal {
public:
    // The flag is set under the mutex and nothing clears it again, so a set() that comes before
    // the wait() is not lost and later waits return at once.
    void set() {
        std::lock_guard<std::mutex> l(m_m);
        m_b = true;
        m_c.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(m_m);
        // The predicate is tested before sleeping and after each wake-up, which covers both an
        // early set() and a spurious wake-up.
        m_c.wait(l, [this] { return m_b; });
    }

private:
    std::mutex m_m;
    std::condition_variable m_c;
    bool m_b = false;
};

class GThreadTest : public DeviceRootTest {};

}  // namespace

TEST_F(GThreadTest, StartStopSemantics) {
    std::atomic<int> passes(0), starts(0), stops(0);
    Signal ran;
    GThread t([&] { if (++passes == 1) ran.set(); std::this_thread::yield(); return 0; }, "SensorThread",
              [&] { ++starts; }, [&] { ++stops; });
    EXPECT_EQ("SensorThread", t.name());
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.stop());  // never started
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.isRunning());
    EXPECT_FALSE(t.start());  // runs already
    // Without this wait the stop below could come before the first pass, and passes could still be
    // 0.
    ran.wait();
    EXPECT_TRUE(t.stop());
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.stop());  // stopped already
    // Still one of each: the refused second start() and the two stops of an idle thread must not
    // run the start and stop functions.
    EXPECT_EQ(1, starts.load());
    EXPECT_EQ(1, stops.load());
    int after = passes.load();
    EXPECT_GE(after, 1);

    // It can run again after a stop.
    ASSERT_TRUE(t.start());
    // No pass is awaited here: the start and stop functions must run once more even if the stop
    // comes straight after the start.
    EXPECT_TRUE(t.stop());
    EXPECT_EQ(2, starts.load());
    EXPECT_EQ(2, stops.load());

    // A thread with an empty body has nothing to run, so start() refuses.
    GThread none(GThread::Body(), "none", GThread::emptyFun, GThread::emptyFun);
    EXPECT_FALSE(none.start());
}

TEST_F(GThreadTest, StopReturnsOnlyAfterTheRunningPass) {
    Signal entered, release;
    std::atomic<bool> inPass(false), stopReturned(false), stopReturnedDuringPass(false);
    GThread t(
        [&] {
            inPass = true;
            entered.set();
            release.wait();
            // Samples, at the very end of the pass, whether stop() has already returned; true here
            // means that it did not wait for the body.
            stopReturnedDuringPass = stopReturned.load();
            inPass = false;
            return 0;
        },
        "blocked", GThread::emptyFun, GThread::emptyFun);
    ASSERT_TRUE(t.start());
    entered.wait();
    // stop() needs a thread of its own: it waits for the pass, the pass waits for release, and
    // only the test thread sets that.
    std::thread stopper([&] {
        EXPECT_TRUE(t.stop());
        stopReturned = true;
    });
    while (!t.stopRequested()) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // give a wrong stop the chance to return
    release.set();
    stopper.join();
    EXPECT_FALSE(stopReturnedDuringPass.load());
    EXPECT_FALSE(inPass.load());
}

TEST_F(GThreadTest, DestructionStopsTheThread) {
    // These live outside the inner block because the body and the stop function write them by
    // reference until the GThread is destroyed.
    std::atomic<int> passes(0);
    std::atomic<bool> stopped(false), passAfterStop(false);
    Signal ran;
    {
        // The stop function sets stopped, so a pass that begins after it leaves its trace in
        // passAfterStop.
        GThread t([&] { if (stopped) passAfterStop = true; if (++passes == 1) ran.set(); return 0; }, "scoped",
                  GThread::emptyFun, [&] { stopped = true; });
        ASSERT_TRUE(t.start());
        ran.wait();
    }
    // Read right after the block, so the destructor itself must have run the stop function; there
    // was no explicit stop().
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(passAfterStop.load());
}

TEST_F(GThreadTest, WaitOnTheThreadEndsWhenStopIsRequested) {
    // In this mode the wait in the body really blocks, so only the stop request can end it early.
    HostClock::setWaitMode(HostClock::WaitReal);
    Signal waiting;
    // The observer reports that the body has reached its wait; otherwise stop() might come first
    // and the test would not show that a wait is interrupted.
    HostClock::setWaitObserver([&](long long) { waiting.set(); });
    std::atomic<bool> stopSeen(false);
    GThread t(
        [&] {
            MaroviTime::wait(MaroviTime(3600, 0));
            stopSeen = GThread::current() != nullptr && GThread::current()->stopRequested();
            return 0;
        },
        "SensorThread", GThread::emptyFun, GThread::emptyFun);
    ASSERT_TRUE(t.start());
    waiting.wait();
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.stop());
    // 600 s is far below the 3600 s wait, so a slow machine passes while a stop that sits out the
    // wait fails.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(600));
    EXPECT_TRUE(stopSeen.load());
}

TEST_F(GThreadTest, StopAndStartFromTheOwnBodyDoNotDeadlock) {
    Signal done;
    // -1 means "not called yet", so a 0 at the end proves that the call was made and returned
    // false.
    std::atomic<int> stopResult(-1), startResult(-1), passes(0);
    std::atomic<GThread*> seen(nullptr);
    GThread* self = nullptr;
    GThread t(
        [&] {
            seen = GThread::current();
            if (++passes == 1) {
                startResult = self->start() ? 1 : 0;
                // A thread cannot wait for its own end, so stop() returns false here, but the
                // request stays and the loop ends after this pass.
                stopResult = self->stop() ? 1 : 0;
                done.set();
            }
            return 0;
        },
        "selfstop", GThread::emptyFun, GThread::emptyFun);
    // The body reaches the thread through self; it is set before start(), so the first pass
    // already sees the address.
    self = &t;
    ASSERT_TRUE(t.start());
    done.wait();
    EXPECT_TRUE(t.stop());
    EXPECT_EQ(0, startResult.load());
    EXPECT_EQ(0, stopResult.load());
    EXPECT_EQ(1, passes.load());  // the stop it asked for ended the loop
    EXPECT_EQ(&t, seen.load());
    // current() depends on the calling thread: &t inside the body, null on the test's own thread.
    EXPECT_EQ(nullptr, GThread::current());
}

// Set when the thread that touched it ends, after its GThread loop is left.
class ThreadEnd {
public:
    // The first use in a thread creates that thread's t_objThreadEnd, whose destructor then runs
    // when the thread exits.
    void arm(Signal* pSignal) { m_pSignal = pSignal; }
    ~ThreadEnd() {
        if (m_pSignal) m_pSignal->set();
    }

private:
    Signal* m_pSignal = nullptr;
};
thread_local ThreadEnd t_objThreadEnd;

// Deleted from its own body: the loop ends after that pass and nothing of
// the freed object is touched (the AddressSanitizer lane sees any access).
TEST_F(GThreadTest, DestroyedFromItsOwnBodyTheLoopEnds) {
    Signal ended;
    std::atomic<int> passes(0), stops(0);
    GThread* t = nullptr;
    Signal created;
    t = new GThread(
        [&] {
            // Holds the delete back until start() has returned on the test thread, as start()
            // still works on the object.
            created.wait();
            t_objThreadEnd.arm(&ended);
            ++passes;
            delete t;  // the capture t is not read after this
            return 0;
        },
        "selfdelete", GThread::emptyFun, [&] { ++stops; });
    ASSERT_TRUE(t->start());
    created.set();
    // With the object deleted there is no stop() left to wait with, so the end of the thread
    // itself is the signal that the loop was left.
    ended.wait();
    EXPECT_EQ(1, passes.load());
    // Deleting the object from its own body ends the loop without running the stop function.
    EXPECT_EQ(0, stops.load());
}

TEST_F(GThreadTest, LoggerRecordsFromManyThreadsStayWhole) {
    // The fixed clock gives every record the same stamp, which the sscanf format below can then
    // spell out.
    HostClock::setVirtualTime(12, 34, 56);
    const char* path = "/mnt/mtd/log/SensorError.log";
    const std::string hostLog = hostPath(path);  // the platform takes host paths
    // 1200 records of 34 to 36 bytes make over 40000 bytes, while three files of 2048 hold 6144,
    // so the files must rotate many times during the writes.
    const int kThreads = 4, kRecords = 300, kMax = 2048;
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([=] {
            MVLogger log;  // one logger per thread, one file
            log.init(hostLog.c_str(), kMax, 3);
            for (int i = 0; i < kRecords; ++i)
                log.writeLog(("[t" + std::to_string(n) + "]").c_str(), ("record " + std::to_string(i)).c_str());
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(fileExists(std::string(path) + ".3"));
    std::vector<int> last(kThreads, -1);
    // Oldest file first, so that each thread's record numbers rise through the loop.
    for (const char* suffix : {".2", ".1", ""}) {
        std::string bytes = readFile(std::string(path) + suffix);
        EXPECT_LE(bytes.size(), static_cast<size_t>(kMax));
        std::istringstream in(bytes);
        for (std::string line; std::getline(in, line);) {
            int n = -1, i = -1;
            char tail = 0;
            // %c catches anything after the number: a whole line yields exactly 2 fields, a line
            // with a second record run into it yields 3, and a torn one fewer.
            ASSERT_EQ(2, sscanf(line.c_str(), "2026-01-01 12:34:56 [t%d] record %d%c", &n, &i, &tail)) << line;
            ASSERT_TRUE(n >= 0 && n < kThreads) << line;
            // The files hold the newest records: per thread a gapless run.
            if (last[n] >= 0) {
                EXPECT_EQ(last[n] + 1, i) << line;
            }
            last[n] = i;
        }
    }
    bool any = false;
    for (int n = 0; n < kThreads; ++n) {
        // All records of a thread that finished early may have been rotated away; if some are
        // left, they must run up to its last, 299.
        if (last[n] >= 0) {
            EXPECT_EQ(kRecords - 1, last[n]);
        }
        any = any || last[n] >= 0;
    }
    EXPECT_TRUE(any);
}

TEST_F(GThreadTest, ClockHooksAreSafeAcrossThreads) {
    HostClock::setVirtualTime(0, 0);
    std::atomic<bool> go(true);
    std::thread reader([&] {
        while (go) {
            MVDateTime t = MVDeviceTime::getCurrentTime();
            EXPECT_LT(t.hour, 24);
        }
    });
    std::vector<std::thread> advancers;
    for (int n = 0; n < 3; ++n)
        advancers.emplace_back([] {
            for (int i = 0; i < 1000; ++i) HostClock::advanceVirtual(1000000);
        });
    for (std::thread& t : advancers) t.join();
    go = false;
    reader.join();
    // Three threads add 1000 times 1 s each; a lost update would leave the sum below 3000 s.
    EXPECT_EQ(3000 * 1000000LL, HostClock::virtualMicroseconds());
}

TEST_F(GThreadTest, SimulatorAcceptsCallsFromManyThreads) {
    // Each command belongs to one thread, so a get must return what the same thread has just set.
    const uint32_t cmds[] = {0x22, 0x921, 0x931, 0x911};
    const int kRounds = 500;
    std::atomic<int> observed(0);
    iasim::setCallObserver([&](const iasim::Call&) { ++observed; });
    std::vector<std::thread> threads;
    for (uint32_t cmd : cmds) {
        threads.emplace_back([=] {
            for (int i = 0; i < kRounds; ++i) {
                // out starts at -1, which is never set, so a get that writes nothing is noticed.
                int32_t v = i, out = -1;
                EXPECT_EQ(0, ia_ioctrl(static_cast<ia_cmd_e>(cmd), IA_CMD_OPT_SET, &v));
                EXPECT_EQ(0, ia_ioctrl(static_cast<ia_cmd_e>(cmd), IA_CMD_OPT_GET, &out));
                EXPECT_EQ(i, out);
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < kRounds; ++i) {
            iasim::failCommand(0x60, IA_CMD_OPT_SET, -9);
            int32_t v = 1;
            EXPECT_EQ(-9, ia_ioctrl(static_cast<ia_cmd_e>(0x60), IA_CMD_OPT_SET, &v));
            iasim::clearFailure(0x60);
            // Reads the journal while the other threads are still adding calls to it.
            if (i % 50 == 0) iasim::journal();
        }
    });
    for (std::thread& t : threads) t.join();
    // 4 commands with a set and a get in 500 rounds, plus 500 failing sets: 4500 calls, the failed
    // ones counted too.
    const size_t total = 4 * 2 * kRounds + kRounds;
    EXPECT_EQ(total, iasim::journal().size());
    EXPECT_EQ(static_cast<int>(total), observed.load());
    for (uint32_t cmd : cmds) EXPECT_EQ(kRounds - 1, iasim::value(cmd));
    // A set that was made to fail stores nothing, although it passed 1.
    EXPECT_EQ(0, iasim::value(0x60));
}
