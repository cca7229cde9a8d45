// A main application with one lock L that its video module takes in every
// notifyParam. A thread holding L may call the controller at any time
// (init and uinit apart from other calls): where the order of the locks
// leaves a cycle, the waiting call gives up after a bound, reports it and
// returns a failure, in every build type; uinit lets go of a sensor thread
// that stays in notifyParam, and the thread ends by itself.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ControllerFixture.h"
#include "HostClock.h"
#include "Watchdog.h"

namespace {

const long long kUs = 1000000LL;
const long long kHalfDayUs = 12LL * 3600 * kUs;

// The application's module: says when a notification has come in, then
// takes the application's (recursive) lock L.
class AppLockVideoModule : public FakeVideoModule {
public:
    int notifyParam(int key, int value) const override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nEntered;
        }
        m_cond.notify_all();
        std::lock_guard<std::recursive_mutex> lock(appLock);
        return FakeVideoModule::notifyParam(key, value);
    }
    // Notifications come in so far.
    long entered() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nEntered;
    }
    // Waits until one more than nSeen has come in (and is on its way into the lock).
    void waitForNotification(long nSeen = 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [&] { return m_nEntered > nSeen; });
    }

    mutable std::recursive_mutex appLock;  // L

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    mutable long m_nEntered = 0;
};

class AppLockTest : public ControllerFixture {
protected:
    // Every pass of the sensor thread switches and notifies the mirror.
    void switchEveryPass() {
        useTable({{KEY_BRIGHTNESS, 40}, {KEY_MIRROR, 0}});
        setValues(1, {{KEY_BRIGHTNESS, 60}, {KEY_MIRROR, 1}});
        setWindow(1, 1, 0, 0, 12, 0);
        everyPassHalfADay();
    }
    void everyPassHalfADay() {
        HostClock::setVirtualTime(12, 0);
        HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
        HostClock::setWaitObserver([](long long us) {
            if (us == kUs) HostClock::advanceVirtual(kHalfDayUs - kUs);
        });
    }

    // The fixture's scratch table is its own memory; uinit frees the
    // controller's, so the controller has none until init.
    void giveUpScratch() { A::setScratch(c, nullptr); }

    // The report of a call at a place in file that gave up waiting for the
    // controller's mutex.
    static void expectCallLockReport(const PrintedCheck& check, const std::string& file) {
        EXPECT_EQ("notifyParam of the controller's holder returns", check.condition);
        const std::string strTail = " fails: the holder is in notifyParam for 5 s (ISensorController.h, Locking)\n";
        EXPECT_EQ(0u, check.detail.find("the call at ")) << check.detail;
        EXPECT_NE(std::string::npos, check.detail.find("/" + file + ":")) << check.detail;
        ASSERT_GE(check.detail.size(), strTail.size());
        EXPECT_EQ(strTail, check.detail.substr(check.detail.size() - strTail.size())) << check.detail;
    }

    // Exactly one report of condition in out, naming the call.
    void expectOneWaitReport(const std::string& out, const std::string& condition, const std::string& detail) {
        std::vector<PrintedCheck> vecChecks = printedChecks(out);
        int nFound = 0;
        for (const PrintedCheck& check : vecChecks) {
            if (check.condition != condition) continue;
            ++nFound;
            EXPECT_EQ(detail, check.detail);
        }
        EXPECT_EQ(1, nFound) << out;
    }
};

// What a thread holding L may do: call the methods that take no controller
// mutex, while the sensor thread and a host thread notify the module over
// and over. Nothing hangs, and the module ends with what the library holds.
TEST_F(AppLockTest, LockFreeCallsHoldingTheModulesLockNeverHang) {
    Watchdog objWatchdog("LockFreeCallsHoldingTheModulesLockNeverHang");
    switchEveryPass();
    AppLockVideoModule objModule;
    c.setVideoStreamModule(&objModule);
    std::atomic<bool> bDone(false);
    std::atomic<long> nHeld(0);
    std::thread objHolder([&] {
        while (!bDone.load()) {
            std::lock_guard<std::recursive_mutex> lock(objModule.appLock);
            int nValue = 0;
            c.getSensorStatus();
            c.getFocusValue(nValue);
            c.getDNMode(nValue);
            ++nHeld;
        }
    });
    while (nHeld.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(A::thread(c)->start());
    for (int k = 0; k < 100; ++k) {
        EXPECT_TRUE(c.setParamScheme(k % 2));
        EXPECT_EQ(0, c.setParameter(KEY_MIRROR, (k / 2) % 2, true));
    }
    EXPECT_TRUE(A::thread(c)->stop());
    bDone = true;
    objHolder.join();
    std::vector<std::pair<int, int>> vecNotes = objModule.notifications();
    ASSERT_FALSE(vecNotes.empty());
    EXPECT_EQ(std::make_pair(static_cast<int>(KEY_MIRROR), iasim::value(KEY_MIRROR)), vecNotes.back());
}

// A thread holding L calls uinit while the sensor thread waits for L in
// notifyParam: uinit waits its bound, reports once and goes on without the
// thread. Once L is free the thread delivers what its pass still had on its
// way (the module's last values are the library's) and ends by itself.
TEST_F(AppLockTest, UinitHoldingTheModulesLockGoesOnWithoutTheThread) {
    Watchdog objWatchdog("UinitHoldingTheModulesLockGoesOnWithoutTheThread");
    useTable({{KEY_BRIGHTNESS, 40}, {KEY_MIRROR, 0}, {KEY_CAP_OFF_ADJ_H_CUR, 0}});
    setValues(1, {{KEY_MIRROR, 1}, {KEY_CAP_OFF_ADJ_H_CUR, 3}});
    setWindow(1, 1, 0, 0, 12, 0);
    everyPassHalfADay();
    giveUpScratch();
    AppLockVideoModule objModule;
    c.setVideoStreamModule(&objModule);
    GThread* pOld = A::thread(c);
    std::string out;
    {
        std::lock_guard<std::recursive_mutex> lock(objModule.appLock);
        ASSERT_TRUE(pOld->start());
        // The switch's first notification after its table.
        objModule.waitForNotification();
        out = captureStdout([&] { c.uinit(); });
        EXPECT_EQ(nullptr, A::rows(c));
        EXPECT_NE(pOld, A::thread(c));
        EXPECT_FALSE(A::thread(c)->isRunning());
        // Still inside notifyParam, waiting for L.
        EXPECT_TRUE(pOld->isRunning());
        EXPECT_TRUE(objModule.notifications().empty());
    }
    while (pOld->isRunning()) std::this_thread::yield();
    // The library keeps the object of a given-up thread and never joins the
    // thread; the test does, now that it has ended.
    EXPECT_TRUE(pOld->stop());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{KEY_MIRROR, 1}, {KEY_CAP_OFF_ADJ_H_CUR, 3}}),
              objModule.notifications());
    EXPECT_EQ(1, iasim::value(KEY_MIRROR));
    EXPECT_EQ(3, iasim::value(KEY_CAP_OFF_ADJ_H_CUR));
    expectOneWaitReport(out, "notifyParam returns before the sensor thread is stopped",
                        "uinit goes on without the sensor thread, in notifyParam for 5 s (ISensorController.h, "
                        "Locking)\n");
    // A new thread object, ready for the next init.
    EXPECT_TRUE(A::thread(c)->start());
    EXPECT_TRUE(A::thread(c)->stop());
}

// A thread holding L waits for the controller's mutex, which
// resetParameters holds while its own notification waits for L: the
// waiting call fails after its bound, with one report, and the next call
// during the same notification fails at once; once L is free the
// reset ends as usual, and the module's last mirror is the library's.
TEST_F(AppLockTest, CallWaitingForTheMutexWhileItsHolderWaitsForTheModuleFails) {
    Watchdog objWatchdog("CallWaitingForTheMutexWhileItsHolderWaitsForTheModuleFails");
    switchEveryPass();
    giveUpScratch();
    AppLockVideoModule objModule;
    c.setVideoStreamModule(&objModule);
    std::atomic<bool> bReset(false);
    std::thread objReset;
    std::string out;
    {
        std::unique_lock<std::recursive_mutex> lock(objModule.appLock);
        ASSERT_TRUE(A::thread(c)->start());
        objModule.waitForNotification();
        long nSeen = objModule.entered();
        objReset = std::thread([&] { bReset = c.resetParameters(); });
        // The reset's switch to the factory table tells the module its mirror.
        objModule.waitForNotification(nSeen);
        int nScheme = 7;
        int nRet = 0;
        out = captureStdout([&] {
            EXPECT_FALSE(c.getParamScheme(nScheme));
            nRet = c.setParameter(KEY_BRIGHTNESS, 77, true);
        });
        EXPECT_EQ(7, nScheme);
        EXPECT_EQ(-static_cast<int>(KEY_BRIGHTNESS), nRet);
        EXPECT_NE(77, iasim::value(KEY_BRIGHTNESS));
    }
    objReset.join();
    EXPECT_TRUE(bReset.load());
    // The call after it fails at once: the holder's visit has lasted already.
    std::vector<PrintedCheck> vecChecks = printedChecks(out);
    ASSERT_EQ(1u, vecChecks.size()) << out;
    expectCallLockReport(vecChecks[0], "ISensorController_Admin.cpp");
    EXPECT_EQ(iasim::value(KEY_MIRROR), objModule.notifications().back().second);
    c.uinit();
}

// A module that calls a locking method from notifyParam on the host thread
// that holds the mutex: the call fails after the bound instead of
// deadlocking, and the outer call goes on.
class CallingBackVideoModule : public FakeVideoModule {
public:
    explicit CallingBackVideoModule(ISensorController& c) : m_c(c) {}
    int notifyParam(int key, int value) const override {
        m_bGot = m_c.getParamScheme(m_nScheme);
        return FakeVideoModule::notifyParam(key, value);
    }
    mutable bool m_bGot = true;
    mutable int m_nScheme = 9;

private:
    ISensorController& m_c;
};

TEST_F(AppLockTest, LockingCallFromNotifyParamOnTheHoldingThreadFailsAfterTheBound) {
    Watchdog objWatchdog("LockingCallFromNotifyParamOnTheHoldingThreadFailsAfterTheBound");
    useTable({{KEY_BRIGHTNESS, 40}, {KEY_MIRROR, 0}});
    CallingBackVideoModule objModule(c);
    c.setVideoStreamModule(&objModule);
    int nRet = -1;
    std::string out = captureStdout([&] { nRet = c.setParameter(KEY_MIRROR, 1, true); });
    EXPECT_EQ(0, nRet);
    EXPECT_FALSE(objModule.m_bGot);
    EXPECT_EQ(9, objModule.m_nScheme);
    std::vector<PrintedCheck> vecChecks = printedChecks(out);
    ASSERT_EQ(1u, vecChecks.size()) << out;
    expectCallLockReport(vecChecks[0], "ISensorController_Admin.cpp");
    // The mutex is free again.
    int nScheme = -1;
    EXPECT_TRUE(c.getParamScheme(nScheme));
    EXPECT_EQ(0, nScheme);
}

}  // namespace
