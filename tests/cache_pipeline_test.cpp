// The newest-value cache against what the image-algorithm library holds:
// after a lens, iris or focus operation, and after a value that reached the
// library without being recorded, a set of the value the table shows
// reaches the library again; getParameter keeps showing the table.
#include <functional>

#include "ControllerFixture.h"
#include "SensorKeyCmd.h"

namespace {

class CachePipelineTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useSampleDevice();
        HostClock::setWaitMode(HostClock::WaitInstant);
        ASSERT_TRUE(c.init(config()));
        // No switch of the sensor thread comes in between.
        ASSERT_TRUE(c.setParamMode(0));
    }

    int shown(u32 key) {
        int v = -12345;
        EXPECT_TRUE(c.getParameter(static_cast<int>(key), v)) << key;
        return v;
    }

    // setParameter(key, v, true) sent exactly (command of key, v) and the
    // library holds v afterwards; a second such set is skipped again (where
    // a user scheme is current: the factory row records nothing).
    void expectSetReaches(u32 key, int v, bool bThenSkipped = true) {
        u32 cmd = snsKeyCmd(key);
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key << " value " << std::dec << v);
        iasim::clearJournal();
        EXPECT_EQ(0, c.setParameter(static_cast<int>(key), v, true));
        EXPECT_EQ((SentList{{cmd, v}}), sent());
        EXPECT_EQ(v, iasim::value(cmd));
        if (!bThenSkipped) return;
        iasim::clearJournal();
        EXPECT_EQ(0, c.setParameter(static_cast<int>(key), v, true));
        EXPECT_EQ(SentList{}, sent());
    }
};

struct OperationCase {
    const char* name;
    std::function<bool(ISensorController&)> operation;
    std::vector<u32> keys;  // what the operation changes in the library
};

// Each operation, then a set of the shown value of every key it changes.
TEST_F(CachePipelineTest, EveryLensIrisAndFocusOperationIsFollowedByASetThatReachesTheLibrary) {
    const OperationCase cases[] = {
        {"focusFar", [](ISensorController& x) { return x.focusFar(); }, {KEY_AUTO_FOCUS_MODE, KEY_MF_POSITION}},
        {"focusNear", [](ISensorController& x) { return x.focusNear(); }, {KEY_AUTO_FOCUS_MODE, KEY_MF_POSITION}},
        {"irisUp", [](ISensorController& x) { return x.irisUp(); }, {KEY_EXPOSE_MODE, KEY_IRIS_POSITION}},
        {"irisDown", [](ISensorController& x) { return x.irisDown(); }, {KEY_EXPOSE_MODE, KEY_IRIS_POSITION}},
        {"zoomIn", [](ISensorController& x) { return x.zoomIn(); }, {KEY_MZ_POSITION}},
        {"zoomOut", [](ISensorController& x) { return x.zoomIn() && x.zoomOut(); }, {KEY_MZ_POSITION}},
        {"setZoomValue", [](ISensorController& x) { return x.setZoomValue(20000); }, {KEY_MZ_POSITION}},
        {"setFocusValue", [](ISensorController& x) { return x.setFocusValue(1234); }, {KEY_MF_POSITION}},
        {"setFocusMode", [](ISensorController& x) { return x.setFocusMode(7); }, {KEY_AUTO_FOCUS_MODE}},
        // The same moves as keys of the map.
        {"key focus far",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_FOCUS_FAR, 1, true); },
         {KEY_MF_POSITION}},
        {"key focus near",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_FOCUS_NEAR, 1, true); },
         {KEY_MF_POSITION}},
        {"key iris up",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_IRIS_UP, 1, true); },
         {KEY_IRIS_POSITION}},
        {"key iris down",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_IRIS_DOWN, 1, true); },
         {KEY_IRIS_POSITION}},
        {"key zoom in",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_ZOOM_IN, 1, true); },
         {KEY_MZ_POSITION}},
        {"key focus once",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_AUTO_FOCUS_ONCE, 1, true); },
         {KEY_MF_POSITION}},
        {"key lens reset",
         [](ISensorController& x) { return 0 == x.setParameter(KEY_LENS_RESET, 1, true); },
         {KEY_MZ_POSITION, KEY_MF_POSITION}},
    };
    // Motors inside their travel, so that a step either way moves them.
    ASSERT_EQ(0, c.setParameter(KEY_MZ_POSITION, 20000, true));
    ASSERT_EQ(0, c.setParameter(KEY_IRIS_POSITION, 50, true));
    for (const OperationCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The operation changes what the library holds, not what the table shows.
        std::vector<int> before;
        for (u32 key : tc.keys) before.push_back(shown(key));
        ASSERT_TRUE(tc.operation(c));
        for (size_t k = 0; k < tc.keys.size(); ++k) {
            EXPECT_EQ(before[k], shown(tc.keys[k]));
            expectSetReaches(tc.keys[k], before[k]);
        }
    }
}

// The reproducer of the page: iris up, then exposure mode shown 0 set again.
TEST_F(CachePipelineTest, ExposureModeShownAfterAnIrisStepIsSetAgain) {
    int mode = shown(KEY_EXPOSE_MODE);
    ASSERT_TRUE(c.irisUp());
    EXPECT_EQ(3, iasim::value(0x10));
    EXPECT_EQ(mode, shown(KEY_EXPOSE_MODE));
    expectSetReaches(KEY_EXPOSE_MODE, mode);
}

struct UnrecordedCase {
    const char* name;
    u32 key;
    int32_t other;  // a value the table does not show
};

// A value that reached the library while the factory row was current: back
// on a user scheme, the scheme's value is sent again by the switch, and a
// set of the shown value is skipped only once the library holds it.
TEST_F(CachePipelineTest, AValueSetOnTheFactoryRowIsNotTakenForTheUserSchemes) {
    const UnrecordedCase cases[] = {
        {"brightness", KEY_BRIGHTNESS, 20},
        {"exposure mode", KEY_EXPOSE_MODE, 2},
        {"mirror, through its handler", KEY_MIRROR, 1},
        {"zoom position", KEY_MZ_POSITION, 20000},
    };
    const int kFactory = 4;
    for (const UnrecordedCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_TRUE(c.setParamScheme(0));
        int v = shown(tc.key);
        ASSERT_NE(v, tc.other);
        ASSERT_TRUE(c.setParamScheme(kFactory));
        // The factory row shows the same value as scheme 0 here.
        ASSERT_EQ(v, shown(tc.key));
        EXPECT_EQ(0, c.setParameter(static_cast<int>(tc.key), tc.other, true));
        EXPECT_EQ(v, shown(tc.key)) << "the factory row is never written";
        iasim::clearJournal();
        ASSERT_TRUE(c.setParamScheme(0));
        EXPECT_EQ(v, iasim::value(snsKeyCmd(tc.key)));
        EXPECT_EQ(v, shown(tc.key));
        iasim::clearJournal();
        EXPECT_EQ(0, c.setParameter(static_cast<int>(tc.key), v, true));
        EXPECT_EQ(SentList{}, sent());
    }
}

// On the factory row, whose table is never written: after another value,
// the row's own value reaches the library again.
TEST_F(CachePipelineTest, TheFactoryRowsValueIsSentAgainAfterAnotherOne) {
    ASSERT_TRUE(c.setParamScheme(4));
    int v = shown(KEY_BRIGHTNESS);
    EXPECT_EQ(0, c.setParameter(KEY_BRIGHTNESS, v + 7, true));
    EXPECT_EQ(v + 7, iasim::value(0x22));
    EXPECT_EQ(v, shown(KEY_BRIGHTNESS));
    expectSetReaches(KEY_BRIGHTNESS, v, false);
}

// What a tool asks to show where the table and the library differ.
TEST_F(CachePipelineTest, IsKeyValNewestTellsWhereTheLibraryMayHoldAnotherValue) {
    KeyVal mode = {KEY_EXPOSE_MODE, shown(KEY_EXPOSE_MODE)};
    KeyVal brightness = {KEY_BRIGHTNESS, shown(KEY_BRIGHTNESS)};
    EXPECT_TRUE(c.isKeyValNewest(mode));
    ASSERT_TRUE(c.irisDown());
    EXPECT_FALSE(c.isKeyValNewest(mode));
    EXPECT_TRUE(c.isKeyValNewest(brightness));
    EXPECT_EQ(0, c.setParameter(KEY_EXPOSE_MODE, mode.value, true));
    EXPECT_TRUE(c.isKeyValNewest(mode));
}

}  // namespace
