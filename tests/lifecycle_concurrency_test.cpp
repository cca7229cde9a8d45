// Host threads that keep calling the controller while it is brought down
// and up again (uinit and init) and while it returns to the factory
// defaults (resetParameters): the web server's UI requests, readers of the
// sensor type and status, and a reload of the stored scheme.
#include <atomic>
#include <thread>

#include "ControllerFixture.h"
#include "Watchdog.h"

namespace {

const int kCycles = 12;

class LifecycleConcurrencyTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useSampleDevice();
    }
};

// Every answer is the one of the configuration before or after: the style
// as the running controller gives it, or an empty text while it is down;
// the type the module configuration gives, never a zero-filled record.
TEST_F(LifecycleConcurrencyTest, UiCallsAndTypeReadsWhileTheControllerGoesDownAndUp) {
    Watchdog objWatchdog("UiCallsAndTypeReadsWhileTheControllerGoesDownAndUp");
    ASSERT_TRUE(c.init(config()));
    const int nType = c.getSensorType();
    ASSERT_EQ(3, nType);
    const std::string strStyle = c.getUIStyleFile();
    ASSERT_NE(std::string::npos, strStyle.find("<param id=\"34\"")) << strStyle;

    std::atomic<bool> bDone(false);
    std::atomic<int> nBadStyle(0), nBadPath(0), nBadType(0), nBadStatus(0);
    std::atomic<long> nStyles(0), nEmptyStyles(0), nTypes(0);
    captureStdout([&] {
        std::thread objWeb([&] {
            while (!bDone.load()) {
                std::string strText = c.getUIStyleFile();
                if (strText.empty()) {
                    ++nEmptyStyles;
                } else if (strText != strStyle) {
                    ++nBadStyle;
                }
                // No UI file table: both paths are empty, up or down.
                if (!c.getUICommonFile(1).empty() || !c.getUILanguageFile(2).empty()) ++nBadPath;
                ++nStyles;
            }
        });
        std::thread objReader([&] {
            while (!bDone.load()) {
                if (c.getSensorType() != nType) ++nBadType;
                int nStatus = c.getSensorStatus();
                if (nStatus != 0 && nStatus != 1) ++nBadStatus;
                ++nTypes;
            }
        });
        for (int k = 0; k < kCycles; ++k) {
            if (k % 2 == 0) {
                EXPECT_TRUE(c.resetParameters());
            } else {
                c.uinit();
                EXPECT_TRUE(c.init(config()));
            }
        }
        bDone = true;
        objWeb.join();
        objReader.join();
    });

    EXPECT_EQ(0, nBadStyle.load());
    EXPECT_EQ(0, nBadPath.load());
    EXPECT_EQ(0, nBadType.load());
    EXPECT_EQ(0, nBadStatus.load());
    EXPECT_GT(nStyles.load(), 0);
    EXPECT_GT(nTypes.load(), 0);
    EXPECT_EQ(1, c.getSensorStatus());
    EXPECT_EQ(strStyle, c.getUIStyleFile());
}

// A reload of the stored scheme waits for a reset as a whole: it reads the
// active scheme only under the controller's mutex.
TEST_F(LifecycleConcurrencyTest, ReloadOfTheStoredSchemeDuringResets) {
    Watchdog objWatchdog("ReloadOfTheStoredSchemeDuringResets");
    ASSERT_TRUE(c.init(config()));
    std::atomic<bool> bDone(false);
    std::atomic<int> nFailed(0);
    std::atomic<long> nReloads(0);
    std::thread objReloader([&] {
        while (!bDone.load()) {
            if (!c.resetToLastParameters()) ++nFailed;
            ++nReloads;
        }
    });
    for (int k = 0; k < kCycles; ++k) EXPECT_TRUE(c.resetParameters());
    bDone = true;
    objReloader.join();
    EXPECT_EQ(0, nFailed.load());
    EXPECT_GT(nReloads.load(), 0);
    int nScheme = -1;
    EXPECT_TRUE(c.getParamScheme(nScheme));
    EXPECT_EQ(0, nScheme);
}

}  // namespace
