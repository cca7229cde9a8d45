// The host's scheme and mode administration against a pass of the sensor
// thread that is under way.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ControllerFixture.h"
#include "HostClock.h"
#include "Watchdog.h"

namespace {

const long long kHalfSecondUs = 500000;

class AdminConcurrencyTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useTable({{KEY_BRIGHTNESS, 40}, {KEY_CONTRAST, 40}, {KEY_DN_MODE, 1}});
        setValues(1, {{KEY_BRIGHTNESS, 60}, {KEY_CONTRAST, 61}});
    }
};

// The host sets manual mode after the pass has looked at the mode, but
// before the pass decides to switch (here: while it reads the day/night
// state of a licence-plate camera). Once setParamMode(0) has returned, no
// switch may follow.
TEST_F(AdminConcurrencyTest, ManualModeSetWhileAPassIsPastItsFirstModeCheck) {
    useLprTable();
    A::setLprMode(c, true);
    iasim::setDayNight(1);  // outside every window the night scheme 1 is due
    HostClock::setVirtualTime(20, 0);
    bool bSet = false;
    iasim::setCallObserver([&](const iasim::Call& call) {
        if (bSet || call.cmd != IA_CMD_DN_STATE || call.opt != IA_CMD_OPT_GET) return;
        bSet = true;
        EXPECT_TRUE(c.setParamMode(0));
    });
    iasim::clearJournal();
    EXPECT_EQ(0, c.sensorThread());
    ASSERT_TRUE(bSet);
    EXPECT_EQ(0, A::paramMode(c));
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(SentList{}, sent());
    EXPECT_EQ(0, c.sensorThread());
    EXPECT_EQ(0, A::curScheme(c));
    EXPECT_EQ(SentList{}, sent());
}

// A switch made by the sensor thread is held inside its first library call
// until the host's call has waited twice; the host's call must wait for it
// in 500 ms steps, and act only after the switch has ended.
struct RunningSwitchCase {
    const char* name;
    bool scheme;  // setParamScheme(0), else setParamMode(0)
    SentList afterwards;
};

TEST_F(AdminConcurrencyTest, WaitsIn500msStepsForASwitchOfTheSensorThread) {
    Watchdog objWatchdog("WaitsIn500msStepsForASwitchOfTheSensorThread");
    const SentList kSwitchTo1 = {{KEY_BRIGHTNESS, 60}, {KEY_CONTRAST, 61}};
    const RunningSwitchCase cases[] = {
        {"scheme", true, {{KEY_BRIGHTNESS, 40}, {KEY_CONTRAST, 40}}},
        {"mode", false, {}},
    };
    for (const RunningSwitchCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        setWindow(1, 1, 0, 0, 24, 0);
        A::setCurScheme(c, 0);
        A::setParamMode(c, 1);

        std::mutex objMutex;
        std::condition_variable objCond;
        bool bInSwitch = false;
        int nWaits = 0;
        std::atomic<int> nOtherWaits(0);
        std::atomic<int> nSentWhileWaiting(0);
        HostClock::setWaitObserver([&](long long us) {
            if (us != kHalfSecondUs) {
                ++nOtherWaits;
                return;
            }
            // Nothing of the host's own call goes out before its wait ends.
            if (sent().size() > kSwitchTo1.size()) ++nSentWhileWaiting;
            std::lock_guard<std::mutex> lock(objMutex);
            ++nWaits;
            objCond.notify_all();
        });
        iasim::setCallObserver([&](const iasim::Call& call) {
            if (call.cmd != KEY_BRIGHTNESS || call.opt != IA_CMD_OPT_SET || call.in[0] != 60) return;
            std::unique_lock<std::mutex> lock(objMutex);
            bInSwitch = true;
            objCond.notify_all();
            objCond.wait(lock, [&] { return nWaits >= 2; });
        });
        iasim::clearJournal();

        std::thread objPass([&] { c.sensorThread(); });
        {
            std::unique_lock<std::mutex> lock(objMutex);
            objCond.wait(lock, [&] { return bInSwitch; });
        }
        if (tc.scheme) {
            EXPECT_TRUE(c.setParamScheme(0));
        } else {
            EXPECT_TRUE(c.setParamMode(0));
        }
        objPass.join();
        HostClock::setWaitObserver(nullptr);
        iasim::setCallObserver(nullptr);

        EXPECT_GE(nWaits, 2);
        EXPECT_EQ(1, nOtherWaits.load());  // the pass's own second
        EXPECT_EQ(0, nSentWhileWaiting.load());
        SentList expected = kSwitchTo1;
        expected.insert(expected.end(), tc.afterwards.begin(), tc.afterwards.end());
        EXPECT_EQ(expected, sent());
        EXPECT_EQ(tc.scheme ? 0 : 1, A::curScheme(c));
        EXPECT_EQ(tc.scheme ? 1 : 0, A::paramMode(c));
        EXPECT_EQ(0u, A::flags(c));
    }
}

}  // namespace
