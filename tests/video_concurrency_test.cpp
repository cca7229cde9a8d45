// The controller inside a main application whose video module takes the
// application's own configuration lock in notifyParam, while a host thread
// holds that lock and calls into the controller. The sensor thread switches
// between two schemes whose mirror values differ, so every switch notifies.
// Neither thread may wait for the other for ever.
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

// The video module of such an application. Before it takes the lock it
// lets the host thread take it first and waits until it holds it, so that
// every notification meets a host thread inside the controller.
class HostLockVideoModule : public FakeVideoModule {
public:
    int notifyParam(int key, int value) const override {
        {
            std::unique_lock<std::mutex> gate(m_gateMutex);
            ++m_nAnnounced;
            m_gateCond.notify_all();
            m_gateCond.wait(gate, [this] { return m_bDone || m_nHeld == m_nAnnounced; });
        }
        std::lock_guard<std::mutex> lock(m_hostLock);
        return FakeVideoModule::notifyParam(key, value);
    }

    // The host side: waits for a notification on its way, then runs fn
    // while holding the lock the module wants. False once finished.
    template <typename Fn>
    bool holdLockDuringNextNotification(Fn fn) {
        long nSeq = 0;
        {
            std::unique_lock<std::mutex> gate(m_gateMutex);
            m_gateCond.wait(gate, [this] { return m_bDone || m_nAnnounced > m_nHeld; });
            if (m_bDone) return false;
            nSeq = m_nAnnounced;
        }
        std::lock_guard<std::mutex> lock(m_hostLock);
        {
            std::lock_guard<std::mutex> gate(m_gateMutex);
            m_nHeld = nSeq;
        }
        m_gateCond.notify_all();
        fn();
        return true;
    }

    void finish() {
        {
            std::lock_guard<std::mutex> gate(m_gateMutex);
            m_bDone = true;
        }
        m_gateCond.notify_all();
    }

private:
    mutable std::mutex m_hostLock;  // the application's configuration lock
    mutable std::mutex m_gateMutex;
    mutable std::condition_variable m_gateCond;
    mutable long m_nAnnounced = 0;
    long m_nHeld = 0;
    bool m_bDone = false;
};

class VideoConcurrencyTest : public ControllerFixture {};

TEST_F(VideoConcurrencyTest, HostHoldsTheModulesLockWhileTheSensorThreadSwitches) {
    Watchdog objWatchdog("HostHoldsTheModulesLockWhileTheSensorThreadSwitches");
    const size_t kSwitches = 200;

    // Scheme 1 holds the mornings with mirror 1, scheme 0 the rest with 0.
    useTable({{KEY_BRIGHTNESS, 40}, {KEY_MIRROR, 0}, {KEY_BEAWAY, 0}});
    setValues(1, {{KEY_BRIGHTNESS, 60}, {KEY_MIRROR, 1}});
    setWindow(1, 1, 0, 0, 12, 0);
    HostClock::setVirtualTime(12, 0);
    HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
    // Each pass is half a day later than the one before: every pass switches.
    HostClock::setWaitObserver([](long long us) {
        if (us == kUs) HostClock::advanceVirtual(kHalfDayUs - kUs);
    });

    HostLockVideoModule objModule;
    c.setVideoStreamModule(&objModule);

    std::atomic<int> nFailures(0);
    std::atomic<long> nHeld(0);
    std::thread objHost([&] {
        int nBrightness = 100;
        while (objModule.holdLockDuringNextNotification([&] {
            int nMirror = -1;
            if (!c.getMirrorValue(nMirror) || (nMirror != 0 && nMirror != 1)) ++nFailures;
            int nScheme = -1;
            if (!c.getParamScheme(nScheme) || (nScheme != 0 && nScheme != 1)) ++nFailures;
            // A write that notifies nothing needs no lock of the module either.
            if (0 != c.setParameter(KEY_BRIGHTNESS, ++nBrightness, true)) ++nFailures;
            ++nHeld;
        })) {
        }
    });

    ASSERT_TRUE(A::thread(c)->start());
    while (objModule.notifications().size() < kSwitches) std::this_thread::yield();
    // The pass in progress may still notify once; the host keeps serving it.
    EXPECT_TRUE(A::thread(c)->stop());
    objModule.finish();
    objHost.join();

    EXPECT_EQ(0, nFailures.load());
    std::vector<std::pair<int, int>> vecNotes = objModule.notifications();
    ASSERT_GE(vecNotes.size(), kSwitches);
    EXPECT_EQ(static_cast<long>(vecNotes.size()), nHeld.load());
    // Every switch told the module the new scheme's mirror, in turn.
    for (size_t i = 0; i < vecNotes.size(); ++i) {
        EXPECT_EQ(std::make_pair(static_cast<int>(KEY_MIRROR), i % 2 == 0 ? 1 : 0), vecNotes[i]) << i;
    }
    // The library, the module and the current scheme's row agree.
    int nCur = A::curScheme(c);
    ASSERT_TRUE(nCur == 0 || nCur == 1) << nCur;
    EXPECT_EQ(value(static_cast<u32>(nCur), KEY_MIRROR), iasim::value(KEY_MIRROR));
    EXPECT_EQ(value(static_cast<u32>(nCur), KEY_MIRROR), vecNotes.back().second);
    EXPECT_EQ(value(static_cast<u32>(nCur), KEY_BRIGHTNESS), iasim::value(KEY_BRIGHTNESS));
    EXPECT_EQ(0u, A::flags(c));
}

// What the module hears of a switch made by the pass: the notifications of
// the whole table, in their order, once the table has been applied.
class PassNotificationTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useTable({{KEY_BRIGHTNESS, 40}, {KEY_WDR_MODE, 0}, {KEY_MIRROR, 0}});
        setValues(1, {{KEY_BRIGHTNESS, 60}, {KEY_WDR_MODE, 1}, {KEY_MIRROR, 1}});
        setWindow(1, 1, 0, 0, 24, 0);
        HostClock::setVirtualTime(12, 0);
        recordEvents();
    }
};

// A WDR change made by the pass is announced before the library gets the
// new mode and closed after it; the other notifications follow the table.
TEST_F(PassNotificationTest, WdrBracketHoldsOnTheSensorThread) {
    Watchdog objWatchdog("WdrBracketHoldsOnTheSensorThread");
    HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
    std::string strOut = captureStdout([&] {
        ASSERT_TRUE(A::thread(c)->start());
        while (video.notifications().size() < 4) std::this_thread::yield();
        EXPECT_TRUE(A::thread(c)->stop());
    });
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(events(),
              (Events{V(KEY_WDR_CHANGE_STATE, 0), V(KEY_WDR_MODE, 1), IA(KEY_BRIGHTNESS, {60}), IA(KEY_WDR_MODE, {1}),
                      IA(KEY_MIRROR, {1}), V(KEY_WDR_CHANGE_STATE, 1), V(KEY_MIRROR, 1)}));
    EXPECT_EQ(0, anyFailedChecks(strOut)) << strOut;
}

// init's own pass notifies as the sensor thread's does: the WDR change is
// announced before the table and closed after it, the other notifications
// follow the table, and no controller lock is held meanwhile.
TEST_F(PassNotificationTest, InitsPassNotifiesAfterItsTable) {
    A::setFlags(c, init_flag);
    std::string strOut = captureStdout([&] { EXPECT_EQ(0, c.sensorThread()); });
    A::setFlags(c, 0);
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(events(),
              (Events{V(KEY_WDR_CHANGE_STATE, 0), V(KEY_WDR_MODE, 1), IA(KEY_BRIGHTNESS, {60}), IA(KEY_WDR_MODE, {1}),
                      IA(KEY_MIRROR, {1}), V(KEY_WDR_CHANGE_STATE, 1), V(KEY_MIRROR, 1)}));
    EXPECT_EQ(0, anyFailedChecks(strOut)) << strOut;
}

// The module's answer to an announced WDR mode is the handler's, as on a
// host thread: a refusal stops the switch there, and the bracket closes.
TEST_F(PassNotificationTest, RefusedWdrModeStopsTheSwitch) {
    video.refuse(KEY_WDR_MODE, -3);
    std::string strOut = captureStdout([&] { EXPECT_EQ(0, c.sensorThread()); });
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(events(), (Events{V(KEY_WDR_CHANGE_STATE, 0), V(KEY_WDR_MODE, 1), IA(KEY_BRIGHTNESS, {60}),
                                IA(KEY_WDR_MODE, {1}), V(KEY_WDR_CHANGE_STATE, 1)}));
    EXPECT_TRUE(printedChecksAre(strOut, {{"ISensorController.cpp", "switch_to",
                                           "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], "
                                           "m_nKeyValSum, true)",
                                           "m_nCurScheme(1) m_nKeyValSum(8)\n"}}));
}

// A notification whose answer the handler does not pass on is kept and
// delivered after the table; its refusal is reported when it arrives.
TEST_F(PassNotificationTest, KeptRefusalIsReportedWhenItArrives) {
    video.refuse(KEY_MIRROR, -3);
    std::string strOut = captureStdout([&] { EXPECT_EQ(0, c.sensorThread()); });
    EXPECT_EQ(1, A::curScheme(c));
    EXPECT_EQ(1, iasim::value(KEY_MIRROR));
    std::vector<PrintedCheck> vecChecks = printedChecks(strOut);
    ASSERT_EQ(1u, vecChecks.size()) << strOut;
    EXPECT_EQ("SNS_SUCCESS == nRet", vecChecks[0].condition);
    EXPECT_EQ("key(2384) value(1) nRet(-3)\n", vecChecks[0].detail);
}

// A module that holds its first notification (of one key, or of any)
// until the test lets it go.
class HoldingVideoModule : public FakeVideoModule {
public:
    explicit HoldingVideoModule(int nHeldKey = -1) : m_nHeldKey(nHeldKey) {}
    int notifyParam(int key, int value) const override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_bHeldOnce && (m_nHeldKey == -1 || m_nHeldKey == key)) {
                m_bHeldOnce = true;
                m_bHolding = true;
                m_cond.notify_all();
                m_cond.wait(lock, [this] { return m_bReleased; });
            }
        }
        return FakeVideoModule::notifyParam(key, value);
    }
    void waitUntilHolding() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_bHolding; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_cond.notify_all();
    }

private:
    const int m_nHeldKey;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    mutable bool m_bHeldOnce = false;
    mutable bool m_bHolding = false;
    bool m_bReleased = false;
};

// A host call made while the switch's notifications are on their way gets
// the module's own answer at once, without waiting for them: a refused
// image offset is neither reported as applied nor recorded, and the next
// set sends it again.
TEST_F(PassNotificationTest, HostCallDuringDeliveryGetsTheModulesAnswerAtOnce) {
    Watchdog objWatchdog("HostCallDuringDeliveryGetsTheModulesAnswerAtOnce", std::chrono::seconds(60));
    useTable({{KEY_BRIGHTNESS, 40}, {KEY_MIRROR, 0}, {KEY_CAP_OFF_ADJ_H_CUR, 0}});
    setValues(1, {{KEY_BRIGHTNESS, 60}, {KEY_MIRROR, 1}});
    setWindow(1, 1, 0, 0, 24, 0);
    HoldingVideoModule objModule;
    objModule.refuse(KEY_CAP_OFF_ADJ_H_CUR, -3);
    c.setVideoStreamModule(&objModule);
    std::thread objPass([&] { c.sensorThread(); });
    objModule.waitUntilHolding();
    // While the pass's mirror is still in the module.
    EXPECT_EQ(-static_cast<int>(KEY_CAP_OFF_ADJ_H_CUR), c.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 5, true));
    EXPECT_EQ(0, value(1, KEY_CAP_OFF_ADJ_H_CUR));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{KEY_CAP_OFF_ADJ_H_CUR, 5}}), objModule.notifications());
    objModule.release();
    objPass.join();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{KEY_CAP_OFF_ADJ_H_CUR, 5}, {KEY_MIRROR, 1}}),
              objModule.notifications());
    // Not recorded, so sent again.
    objModule.refuse(KEY_CAP_OFF_ADJ_H_CUR, 0);
    EXPECT_EQ(0, c.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 5, true));
    EXPECT_EQ(5, value(1, KEY_CAP_OFF_ADJ_H_CUR));
    EXPECT_EQ(3u, objModule.notifications().size());
}

// Host changes made while the pass's notifications are on their way stay
// the module's last word, as they are the library's: a pass notification
// that comes back after the host's went in sends the newest value again,
// and one that the host's overtook before it went in is not sent at all.
TEST_F(PassNotificationTest, HostChangesDuringDeliveryStayTheModulesLastValues) {
    Watchdog objWatchdog("HostChangesDuringDeliveryStayTheModulesLastValues", std::chrono::seconds(60));
    useTable({{KEY_BRIGHTNESS, 40}, {KEY_MIRROR, 0}, {KEY_CAP_OFF_ADJ_H_CUR, 0}});
    setValues(1, {{KEY_BRIGHTNESS, 60}, {KEY_MIRROR, 1}, {KEY_CAP_OFF_ADJ_H_CUR, 3}});
    setWindow(1, 1, 0, 0, 24, 0);
    HoldingVideoModule objModule;
    c.setVideoStreamModule(&objModule);
    std::thread objPass([&] { c.sensorThread(); });
    objModule.waitUntilHolding();
    EXPECT_EQ(0, c.setParameter(KEY_MIRROR, 0, true));
    EXPECT_EQ(0, c.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 7, true));
    objModule.release();
    objPass.join();
    EXPECT_EQ((std::vector<std::pair<int, int>>{
                  {KEY_MIRROR, 0}, {KEY_CAP_OFF_ADJ_H_CUR, 7}, {KEY_MIRROR, 1}, {KEY_MIRROR, 0}}),
              objModule.notifications());
    EXPECT_EQ(0, iasim::value(KEY_MIRROR));
    EXPECT_EQ(7, iasim::value(KEY_CAP_OFF_ADJ_H_CUR));
    EXPECT_EQ(0, value(1, KEY_MIRROR));
    EXPECT_EQ(7, value(1, KEY_CAP_OFF_ADJ_H_CUR));
}

// An announced WDR change that the pass does not make (the host chose
// manual mode while the announcement was in the module) is taken back
// inside its bracket with the mode the library holds.
TEST_F(PassNotificationTest, AnnouncedWdrChangeNotMadeIsTakenBack) {
    Watchdog objWatchdog("AnnouncedWdrChangeNotMadeIsTakenBack", std::chrono::seconds(60));
    HoldingVideoModule objModule(KEY_WDR_CHANGE_STATE);
    c.setVideoStreamModule(&objModule);
    std::thread objPass([&] { c.sensorThread(); });
    objModule.waitUntilHolding();
    EXPECT_TRUE(c.setParamMode(0));
    objModule.release();
    objPass.join();
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(0, iasim::value(KEY_WDR_MODE));
    EXPECT_EQ(0, value(0, KEY_WDR_MODE));
    EXPECT_EQ((std::vector<std::pair<int, int>>{
                  {KEY_WDR_CHANGE_STATE, 0}, {KEY_WDR_MODE, 1}, {KEY_WDR_MODE, 0}, {KEY_WDR_CHANGE_STATE, 1}}),
              objModule.notifications());
}

}  // namespace
