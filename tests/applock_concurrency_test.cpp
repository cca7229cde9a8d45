// A main application with one lock L that its video module takes in every
// notifyParam. A thread holding L may call the methods that take no
// controller mutex at any time; the calls that must wait for a
// notification on another thread (uinit, resetParameters, the destructor,
// and a notifying host call) it must not make: a debug build reports such
// a call and ends the process instead of hanging. Each forbidden case runs
// in a child process, so that neither a hang nor the end blocks the suite.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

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
        HostClock::setVirtualTime(12, 0);
        HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
        HostClock::setWaitObserver([](long long us) {
            if (us == kUs) HostClock::advanceVirtual(kHalfDayUs - kUs);
        });
    }

    // Runs fn in a child process whose standard output goes to a file;
    // returns the child's status and fills out with that output.
    template <typename Fn>
    int inChild(Fn fn, std::string& out) {
        // In memory: the child may lay out its device root afresh.
        int fd = memfd_create("child-out", 0);
        EXPECT_LE(0, fd);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(60);  // a hang ends the child, not the suite
            dup2(fd, 1);
            // Unbuffered: what the child printed survives its end.
            setvbuf(stdout, nullptr, _IONBF, 0);
            fn();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        out.clear();
        char buffer[4096];
        ssize_t n = 0;
        for (off_t at = 0; (n = pread(fd, buffer, sizeof(buffer), at)) > 0; at += n) out.append(buffer, n);
        close(fd);
        return status;
    }

    // The child ended on the report of the call that waited (one of waiters).
    void expectReportedEnd(int status, const std::string& out, const std::vector<std::string>& waiters) {
        ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "hang: " << out;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status << "\n" << out;
        std::vector<PrintedCheck> vecChecks = printedChecks(out);
        ASSERT_EQ(1u, vecChecks.size()) << out;
        EXPECT_EQ("notifyParam returns while another thread waits for it", vecChecks[0].condition);
        const std::string strTail =
            " has waited 5 s for VideoStreamModule::notifyParam on another thread: the calling thread holds a lock "
            "the module takes there, and must not call this method (ISensorController.h, Locking)\n";
        bool bNamed = false;
        for (const std::string& w : waiters) bNamed = bNamed || vecChecks[0].detail == w + strTail;
        EXPECT_TRUE(bNamed) << vecChecks[0].detail;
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
// notifyParam.
TEST_F(AppLockTest, UinitHoldingTheModulesLockIsReportedInsteadOfHanging) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check ends only a debug build";
#endif
    std::string out;
    int status = inChild(
        [&] {
            switchEveryPass();
            AppLockVideoModule objModule;
            c.setVideoStreamModule(&objModule);
            std::lock_guard<std::recursive_mutex> lock(objModule.appLock);
            A::thread(c)->start();
            objModule.waitForNotification();
            c.uinit();
        },
        out);
    expectReportedEnd(status, out, {"uinit"});
}

// A thread holding L waits for the controller's mutex, which
// resetParameters holds while it waits for the sensor thread, which waits
// for L in notifyParam.
TEST_F(AppLockTest, ResetWhileAHostThreadHoldsTheModulesLockIsReportedInsteadOfHanging) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check ends only a debug build";
#endif
    std::string out;
    int status = inChild(
        [&] {
            switchEveryPass();
            AppLockVideoModule objModule;
            c.setVideoStreamModule(&objModule);
            std::lock_guard<std::recursive_mutex> lock(objModule.appLock);
            A::thread(c)->start();
            objModule.waitForNotification();
            std::thread objReset([&] { c.resetParameters(); });
            // Waits for the mutex once resetParameters holds it.
            int nScheme = -1;
            c.getParamScheme(nScheme);
            objReset.join();
        },
        out);
    // The reset waits in its switch to the factory table or in its uinit.
    expectReportedEnd(status, out, {"notifyToVideo", "uinit"});
}

}  // namespace
