// Mirror and Beaway handlers through the key-command path: what the video
// module and the library hear, and what the tables keep.
#include "ControllerFixture.h"

namespace {

class MirrorHandlerTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        recordEvents();
    }
    // Fills both keys, so tests about an absent partner must call useTable themselves.
    void useMirrorTable(int32_t nMirror, int32_t nBeaway) {
        useTable({{KEY_BRIGHTNESS, 50}, {KEY_MIRROR, nMirror}, {KEY_BEAWAY, nBeaway}});
    }
    // Reads the mirror through the controller's getter instead of the table. The start value -1
    // lies outside the 0 to 3 used here, so a getter that leaves it unset cannot pass for a real
    // mirror.
    int mirrorValue() {
        int nValue = -1;
        EXPECT_TRUE(c.getMirrorValue(nValue));
        return nValue;
    }
};

// The stored fields are the table before the call, the After fields the table once it has
// returned.
struct MirrorCase {
    const char* name;
    int32_t nStoredMirror;
    int32_t nStoredBeaway;
    u32 nKey;
    int32_t nValue;
    Events vecExpected;
    int32_t nMirrorAfter;  // the user's choice, never the swapped value
    int32_t nBeawayAfter;
};

// With a nonzero Beaway, mirror 1 and 2 change places while 0 and 3 pass unchanged; 7 counts as on
// just like 1. Setting Beaway first tells the video module the mirror that results from the new
// Beaway: with mirror 2 stored, Beaway 1 gives V(IA_CMD_UI_MIRROR, 1). The library hears only the
// key being set, so no mirror command goes to it in the Beaway rows.
const MirrorCase kMirrorCases[] = {
    {"Mirror1Beaway0", 0, 0, KEY_MIRROR, 1, {V(KEY_MIRROR, 1), IA(KEY_MIRROR, {1})}, 1, 0},
    {"Mirror2Beaway0", 0, 0, KEY_MIRROR, 2, {V(KEY_MIRROR, 2), IA(KEY_MIRROR, {2})}, 2, 0},
    {"Mirror1Beaway1", 0, 1, KEY_MIRROR, 1, {V(KEY_MIRROR, 2), IA(KEY_MIRROR, {2})}, 1, 1},
    {"Mirror2Beaway1", 0, 1, KEY_MIRROR, 2, {V(KEY_MIRROR, 1), IA(KEY_MIRROR, {1})}, 2, 1},
    {"Mirror1BeawayOther", 0, 7, KEY_MIRROR, 1, {V(KEY_MIRROR, 2), IA(KEY_MIRROR, {2})}, 1, 7},
    {"Mirror0Beaway1", 3, 1, KEY_MIRROR, 0, {V(KEY_MIRROR, 0), IA(KEY_MIRROR, {0})}, 0, 1},
    {"Mirror3Beaway1", 0, 1, KEY_MIRROR, 3, {V(KEY_MIRROR, 3), IA(KEY_MIRROR, {3})}, 3, 1},
    {"Beaway1Mirror2", 2, 0, KEY_BEAWAY, 1, {V(IA_CMD_UI_MIRROR, 1), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}, 2, 1},
    {"Beaway1Mirror1", 1, 0, KEY_BEAWAY, 1, {V(IA_CMD_UI_MIRROR, 2), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}, 1, 1},
    {"Beaway1Mirror0", 0, 0, KEY_BEAWAY, 1, {V(IA_CMD_UI_MIRROR, 0), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}, 0, 1},
    {"Beaway1Mirror3", 3, 0, KEY_BEAWAY, 1, {V(IA_CMD_UI_MIRROR, 3), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}, 3, 1},
    {"Beaway0Mirror2", 2, 1, KEY_BEAWAY, 0, {V(IA_CMD_UI_MIRROR, 2), V(KEY_BEAWAY, 0), IA(KEY_BEAWAY, {0})}, 2, 0},
    {"Beaway0Mirror1", 1, 1, KEY_BEAWAY, 0, {V(IA_CMD_UI_MIRROR, 1), V(KEY_BEAWAY, 0), IA(KEY_BEAWAY, {0})}, 1, 0},
};

class MirrorTableTest : public MirrorHandlerTest, public ::testing::WithParamInterface<MirrorCase> {};

// Keeping the user's choice in the table is what makes the swap reversible: if the swapped value
// were stored, the next Beaway change would start from the wrong mirror.
TEST_P(MirrorTableTest, EffectiveMirrorGoesOutTableKeepsTheUsers) {
    const MirrorCase& tc = GetParam();
    useMirrorTable(tc.nStoredMirror, tc.nStoredBeaway);
    std::string strOut;
    strOut = captureStdout([&] { EXPECT_EQ(0, c.setParameter(tc.nKey, tc.nValue, true)); });
    EXPECT_EQ(tc.vecExpected, events());
    EXPECT_EQ(tc.nMirrorAfter, value(0, KEY_MIRROR));
    EXPECT_EQ(tc.nBeawayAfter, value(0, KEY_BEAWAY));
    // The getter must agree with the table, so a caller sees the mirror that was chosen and not
    // the one in effect.
    EXPECT_EQ(tc.nMirrorAfter, mirrorValue());
    EXPECT_EQ("", strOut);  // nothing failed
}

INSTANTIATE_TEST_SUITE_P(Cases, MirrorTableTest, ::testing::ValuesIn(kMirrorCases),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MirrorHandlerTest, MissingBeawayEntryLeavesTheMirrorAlone) {
    // Without a Beaway entry the partner reads as 0, which means no swap, so mirror 1 goes out as
    // 1.
    useTable({{KEY_MIRROR, 0}});
    EXPECT_EQ(0, c.setParameter(KEY_MIRROR, 1, true));
    EXPECT_EQ(events(), (Events{V(KEY_MIRROR, 1), IA(KEY_MIRROR, {1})}));
    EXPECT_EQ(1, value(0, KEY_MIRROR));
}

TEST_F(MirrorHandlerTest, MissingMirrorEntryTellsMirrorZero) {
    useTable({{KEY_BEAWAY, 0}});
    EXPECT_EQ(0, c.setParameter(KEY_BEAWAY, 1, true));
    // The absent mirror reads as 0, a value the swap leaves alone, so Beaway 1 still sends 0.
    EXPECT_EQ(events(), (Events{V(IA_CMD_UI_MIRROR, 0), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}));
    EXPECT_EQ(1, value(0, KEY_BEAWAY));
}

TEST_F(MirrorHandlerTest, PartnerComesFromTheCurrentScheme) {
    useMirrorTable(0, 0);
    // If the handler looked at scheme 1 here, the mirror would go out as 2 instead of 1.
    setValue(1, KEY_BEAWAY, 1);  // another scheme's Beaway does not count
    EXPECT_EQ(0, c.setParameter(KEY_MIRROR, 1, true));
    EXPECT_EQ(events(), (Events{V(KEY_MIRROR, 1), IA(KEY_MIRROR, {1})}));
}

// During a switch m_nCurScheme names the scheme being applied, so its own
// partner counts whichever of the two keys comes first.
class MirrorSwitchTest : public MirrorHandlerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MirrorSwitchTest, NewSchemesPartnerIsUsed) {
    const bool bBeawayFirst = GetParam();
    useMirrorTable(0, 0);
    // Both keys are in row 1 before the switch starts. Whichever is applied first finds its
    // partner there, and mirror 1 with Beaway 1 comes out as 2 in both orders.
    setValue(1, KEY_MIRROR, 1);
    setValue(1, KEY_BEAWAY, 1);
    beginSwitch(0, 1);
    std::vector<KeyVal> vec = {{KEY_MIRROR, 1}, {KEY_BEAWAY, 1}};
    if (bBeawayFirst) std::swap(vec[0], vec[1]);
    EXPECT_EQ(0, c.setParameters(vec.data(), static_cast<u32>(vec.size()), true));
    Events vecMirror = {V(KEY_MIRROR, 2), IA(KEY_MIRROR, {2})};
    Events vecBeaway = {V(IA_CMD_UI_MIRROR, 2), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})};
    // The events of one key stay together, so reversing the table only exchanges the two blocks.
    // vecExpected is a copy, which lets the second block be appended without changing vecMirror or
    // vecBeaway.
    Events vecExpected = bBeawayFirst ? vecBeaway : vecMirror;
    const Events& vecSecond = bBeawayFirst ? vecMirror : vecBeaway;
    vecExpected.insert(vecExpected.end(), vecSecond.begin(), vecSecond.end());
    EXPECT_EQ(vecExpected, events());
    EXPECT_EQ(1, value(1, KEY_MIRROR));
    // The scheme being left keeps its own mirror; values are recorded in the row being applied.
    EXPECT_EQ(0, value(0, KEY_MIRROR));
}

INSTANTIATE_TEST_SUITE_P(Orders, MirrorSwitchTest, ::testing::Bool());

TEST_F(MirrorHandlerTest, NoVideoModule) {
    useMirrorTable(0, 1);
    c.setVideoStreamModule(nullptr);
    std::string strOut = captureStdout([&] {
        EXPECT_EQ(0, c.setParameter(KEY_MIRROR, 1, true));
        EXPECT_EQ(0, c.setParameter(KEY_BEAWAY, 0, true));
    });
    // The swap does not depend on the video module: the library still receives mirror 2 because
    // Beaway 1 is stored. Missing notifications print no failed check either.
    EXPECT_EQ(events(), (Events{IA(KEY_MIRROR, {2}), IA(KEY_BEAWAY, {0})}));
    EXPECT_TRUE(video.notifications().empty());
    EXPECT_EQ("", strOut);
}

// A refused notification is reported; the library call goes ahead and its
// result counts.
struct MirrorRefusalCase {
    // nRefusedKey is the notification that gets refused, which need not be the key being set: a
    // Beaway change also sends IA_CMD_UI_MIRROR. pszCondition must match the printed condition
    // character for character, spaces included.
    const char* name;
    u32 nKey;
    int nRefusedKey;
    const char* pszCondition;
    Events vecExpected;
};

const MirrorRefusalCase kRefusalCases[] = {
    {"MirrorNotification", KEY_MIRROR, static_cast<int>(KEY_MIRROR), "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)",
     {V(KEY_MIRROR, 2), IA(KEY_MIRROR, {2})}},
    {"BeawaysMirrorNotification", KEY_BEAWAY, static_cast<int>(IA_CMD_UI_MIRROR),
     "SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)",
     {V(IA_CMD_UI_MIRROR, 1), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}},
    {"BeawayNotification", KEY_BEAWAY, static_cast<int>(KEY_BEAWAY), "SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)",
     {V(IA_CMD_UI_MIRROR, 1), V(KEY_BEAWAY, 1), IA(KEY_BEAWAY, {1})}},
};

class MirrorRefusalTest : public MirrorHandlerTest, public ::testing::WithParamInterface<MirrorRefusalCase> {};

// A refusal must neither stop the remaining steps nor change their order, so the expected events
// are the same as for an accepted change.
TEST_P(MirrorRefusalTest, LibraryStillHearsAndItsResultCounts) {
    const MirrorRefusalCase& tc = GetParam();
    // Mirror being set to 1 or already 2, Beaway being set to 1 or already 1.
    if (tc.nKey == KEY_MIRROR) {
        useMirrorTable(0, 1);
    } else {
        useMirrorTable(2, 0);
    }
    // The code -3 must not surface as the result: setParameter returns 0 below because the library
    // accepted the key.
    video.refuse(tc.nRefusedKey, -3);
    std::string strOut = captureStdout([&] { EXPECT_EQ(0, c.setParameter(tc.nKey, 1, true)); });
    EXPECT_EQ(tc.vecExpected, events());
    EXPECT_EQ(1, value(0, tc.nKey));
    // The first count ties the report to the refused notification; the second shows that no other
    // check failed alongside it.
    EXPECT_EQ(1, failedChecks(strOut, tc.pszCondition)) << strOut;
    EXPECT_EQ(1, anyFailedChecks(strOut)) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Cases, MirrorRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<MirrorRefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// The video module is told before the library is asked, so it has already heard the new value when
// the library refuses. Only the table stays at the old one.
TEST_F(MirrorHandlerTest, LibraryRefusalFailsTheKeyAndKeepsTheStoredValue) {
    useMirrorTable(0, 1);
    iasim::failCommand(KEY_MIRROR);
    iasim::failCommand(KEY_BEAWAY, iasim::ANY_OPTION, -2);
    EXPECT_EQ(-static_cast<int>(KEY_MIRROR), c.setParameter(KEY_MIRROR, 1, true));
    EXPECT_EQ(-static_cast<int>(KEY_BEAWAY), c.setParameter(KEY_BEAWAY, 0, true));
    // The second call shows that the first left nothing behind: mirror is still 0 in the table, so
    // Beaway sends V(IA_CMD_UI_MIRROR, 0). Had the refused 1 been stored, it would send 1.
    EXPECT_EQ(events(), (Events{V(KEY_MIRROR, 2), IA(KEY_MIRROR, {2}, -1), V(IA_CMD_UI_MIRROR, 0),
                                V(KEY_BEAWAY, 0), IA(KEY_BEAWAY, {0}, -2)}));
    EXPECT_EQ(0, value(0, KEY_MIRROR));
    EXPECT_EQ(1, value(0, KEY_BEAWAY));
}

TEST_F(MirrorHandlerTest, TraceShowsTheSwap) {
    useMirrorTable(0, 1);
    // Without this sign the same change prints nothing, as the empty output expected in
    // MirrorTableTest shows.
    setDebugSign("6\n");
    std::string strOut = captureStdout([&] { EXPECT_EQ(0, c.setParameter(KEY_MIRROR, 1, true)); });
    // A debug trace: its header names the handler, the message follows it.
    const std::string strHeader = "\033[0m\033[0m[sensor dbg] file:ISensorController.cpp fun:doMirror line:";
    // The header text stops at "line:" because the number after it moves with every edit of the
    // handler's source. The message is taken from just behind the newline that ends the header.
    const std::string::size_type nAt = strOut.find(strHeader);
    ASSERT_NE(std::string::npos, nAt) << strOut;
    const std::string::size_type nLineEnd = strOut.find('\n', nAt);
    // The position is used to cut the message out below, so a missing newline has to end the test
    // here.
    ASSERT_NE(std::string::npos, nLineEnd);
    const std::string strMessage = "nMirror(1 --> 2), nBeaway:1\n\033[0m";
    EXPECT_EQ(strMessage, strOut.substr(nLineEnd + 1, strMessage.size())) << strOut;
}

}  // namespace
