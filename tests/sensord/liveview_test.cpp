// The live view: frames only while someone watches, a bounded number of
// viewers, every stream ended by close.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "LiveView.h"
#include "Pipeline.h"
#include "iasim.h"

namespace {

using namespace std::chrono_literals;

sensord::LiveViewSettings tiny() {
    sensord::LiveViewSettings s;
    s.width = 64;
    s.height = 36;
    s.fps = 50;
    s.maxViewers = 2;
    return s;
}

// Counts the wakes of one viewer; waits with a deadline.
struct Wakes {
    std::mutex mutex;
    std::condition_variable cond;
    int count = 0;
    std::function<void()> callback() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            cond.notify_all();
        };
    }
    bool waitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, 20s, [&] { return count >= n; });
    }
};

}  // namespace

TEST(LiveView, FramesAreMadeOnlyWhileSomeoneWatches) {
    iasim::reset();
    sensord::LiveView live(iapipe::drawnScene(64, 36), tiny());
    // The frame thread has had its chance to run: nobody watches, no frame.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(0u, live.framesMade());
    Wakes wakes;
    unsigned long viewer = live.join(wakes.callback());
    ASSERT_NE(0u, viewer);
    ASSERT_TRUE(wakes.waitFor(2)) << "frames while watched";
    unsigned long long seen = 0;
    std::shared_ptr<const std::string> jpeg;
    ASSERT_TRUE(live.newer(seen, jpeg));
    EXPECT_EQ(0, jpeg->compare(0, 2, "\xff\xd8")) << "a JPEG file";
    EXPECT_FALSE(live.newer(seen, jpeg)) << "the same frame is not handed out twice";
    live.leave(viewer);
    // A frame being made when the viewer left may still come; then none.
    std::this_thread::sleep_for(100ms);
    unsigned long long made = live.framesMade();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(made, live.framesMade()) << "no frames once nobody watches";
}

TEST(LiveView, ViewersAreBoundedAndCloseEndsThem) {
    sensord::LiveView live(iapipe::drawnScene(64, 36), tiny());
    unsigned long a = live.join(nullptr), b = live.join(nullptr);
    EXPECT_NE(0u, a);
    EXPECT_NE(0u, b);
    EXPECT_EQ(0u, live.join(nullptr)) << "a third viewer of two at most";
    live.leave(a);
    unsigned long c = live.join(nullptr);
    EXPECT_NE(0u, c) << "a place again after one left";
    Wakes wakes;
    live.setWake(c, wakes.callback());
    live.close();
    EXPECT_TRUE(live.closed());
    EXPECT_GE(wakes.count, 1) << "close wakes every viewer";
    live.leave(b);
    EXPECT_EQ(0u, live.join(nullptr)) << "no viewer after close";
}
