// The host hands over its video module while another thread applies keys
// that notify it.
#include <atomic>
#include <thread>

#include "ControllerFixture.h"
#include "ia_ioctrl.h"

namespace {

class HandlerConcurrencyTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        recordEvents();
    }
};

TEST_F(HandlerConcurrencyTest, ModuleChangesWhileMirrorIsApplied) {
    useTable({{KEY_MIRROR, 0}, {KEY_BEAWAY, 0}});
    FakeVideoModule objFirst, objSecond;
    // Set before the threads start, so that even the first application finds a module to notify.
    c.setVideoStreamModule(&objFirst);
    const int kRounds = 2000;
    std::atomic<bool> bDone(false);
    std::thread objSetter([&] {
        // Keeps swapping until the applier is done, so that changes can fall into any round.
        for (int i = 0; !bDone.load(); ++i) c.setVideoStreamModule(i % 2 ? &objFirst : &objSecond);
    });
    std::thread objApplier([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Alternates 1, 2, 1, 2, so each round differs from the value before it, the initial 0
            // included.
            KeyVal stKv = {KEY_MIRROR, 1 + i % 2};
            EXPECT_EQ(0, c.setParameters(&stKv, 1, false));
        }
        bDone = true;
    });
    objApplier.join();
    objSetter.join();
    // Every application reached exactly one of the two modules, whole.
    std::vector<std::pair<int, int>> vecAll = objFirst.notifications();
    // Read after both joins, when no thread can add a notification. The split between the modules
    // depends on timing; only the sum is fixed.
    std::vector<std::pair<int, int>> vecSecond = objSecond.notifications();
    vecAll.insert(vecAll.end(), vecSecond.begin(), vecSecond.end());
    ASSERT_EQ(static_cast<size_t>(kRounds), vecAll.size());
    for (const std::pair<int, int>& note : vecAll) {
        EXPECT_EQ(static_cast<int>(KEY_MIRROR), note.first);
        EXPECT_TRUE(note.second == 1 || note.second == 2) << note.second;
    }
    // Each round must also reach the library exactly once, 2000 calls in all.
    EXPECT_EQ(static_cast<size_t>(kRounds), iasim::callsFor(KEY_MIRROR, IA_CMD_OPT_SET).size());
}

}  // namespace
