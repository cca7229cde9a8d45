// WDR, anti-shake and image-offset handlers, driven through the
// key-command path of setParameter / setParameters.
#include <regex>
#include <sstream>

#include "ControllerFixture.h"

namespace {

// Conditions as the failed checks print them. failedChecks looks for this text, so it must follow
// the handlers' own wording, casts and spacing included.
const char* const kIaCheck = "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)";
const char* const kDisCheck = "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)";

class WdrHandlerTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        recordEvents();
        // KEY_CAP_OFF_ADJ_STEP is not seeded here.
        useTable({{KEY_WDR_MODE, 0},
                  {KEY_WDR_STRG, 50},
                  {KEY_ANTI_SHAKE_SWITCH, 0},
                  {KEY_CAP_OFF_ADJ_DIRECTION, 0},
                  {KEY_CAP_OFF_ADJ_H_CUR, 10},
                  {KEY_CAP_OFF_ADJ_V_CUR, 20}});
    }
};

// KEY_WDR_CHANGE_STATE 0 opens the change and 1 closes it. Both the video module and the library
// must get the mode between the two, the video module first.
TEST_F(WdrHandlerTest, WdrModeIsFramedByChangeStateNotifications) {
    EXPECT_EQ(0, c.setParameter(KEY_WDR_MODE, 1, true));
    EXPECT_EQ(events(), (Events{V(KEY_WDR_CHANGE_STATE, 0), V(KEY_WDR_MODE, 1), IA(KEY_WDR_MODE, {1}),
                                V(KEY_WDR_CHANGE_STATE, 1)}));
    EXPECT_EQ(1, value(0, KEY_WDR_MODE));
}

TEST_F(WdrHandlerTest, WdrFlagFalseStoresZeroAndSendsNothing) {
    setValue(0, KEY_WDR_MODE, 1);
    // The controller's setter, the two free functions and g_bShowWDRFalg all work on the same
    // flag: it is cleared through one here, read through another, and set again further down
    // through a third.
    c.setShowWDRFalg(false);
    EXPECT_FALSE(getshowWDRFalg());
    KeyVal stKv = {KEY_WDR_MODE, 2};
    EXPECT_EQ(0, c.setParameters(&stKv, 1, true));
    // The zero is written back into the caller's own entry as well as the table, so the 2 passed
    // in is gone after the call.
    EXPECT_EQ(0, stKv.value);
    EXPECT_EQ(0, value(0, KEY_WDR_MODE));
    EXPECT_TRUE(events().empty());
    // The journal also lists reads, so an empty one means that the library was not called at all.
    EXPECT_TRUE(iasim::journal().empty());

    // Without the cache the value is still held at 0 and nothing is sent.
    EXPECT_EQ(0, c.setParameter(KEY_WDR_MODE, 3, false));
    EXPECT_TRUE(events().empty());

    // Back on: the next application reaches both again.
    setshowWDRFalg(true);
    EXPECT_TRUE(g_bShowWDRFalg.load());
    EXPECT_EQ(0, c.setParameter(KEY_WDR_MODE, 1, true));
    EXPECT_EQ(events(), (Events{V(KEY_WDR_CHANGE_STATE, 0), V(KEY_WDR_MODE, 1), IA(KEY_WDR_MODE, {1}),
                                V(KEY_WDR_CHANGE_STATE, 1)}));
    EXPECT_EQ(1, value(0, KEY_WDR_MODE));
}

// The video module's answer decides the result; a refusal of the library is
// reported and the change is closed all the same.
struct WdrRefusalCase {
    // nVideoResult 0 means that the video module accepts.
    const char* name;
    bool bLibraryRefuses;
    int nVideoResult;
    int nExpected;
    int32_t nStored;
};

class WdrRefusalTest : public WdrHandlerTest, public ::testing::WithParamInterface<WdrRefusalCase> {};

// When only the library refuses, the call returns 0 and stores 1; once the video module refuses,
// the key fails and 0 stays. The closing notification goes out in each case, since otherwise the
// video module would be left with a change that was opened and not ended.
TEST_P(WdrRefusalTest, ChangeStateOneEndsEveryAttempt) {
    const WdrRefusalCase& tc = GetParam();
    if (tc.bLibraryRefuses) iasim::failCommand(KEY_WDR_MODE);
    if (tc.nVideoResult != 0) video.refuse(KEY_WDR_MODE, tc.nVideoResult);
    int nRet = 0;
    std::string strOut = captureStdout([&] { nRet = c.setParameter(KEY_WDR_MODE, 1, true); });
    EXPECT_EQ(tc.nExpected, nRet);
    EXPECT_EQ(events(), (Events{V(KEY_WDR_CHANGE_STATE, 0), V(KEY_WDR_MODE, 1),
                                IA(KEY_WDR_MODE, {1}, tc.bLibraryRefuses ? iasim::IASIM_ERR_INJECTED : 0),
                                V(KEY_WDR_CHANGE_STATE, 1)}));
    EXPECT_EQ(tc.nStored, value(0, KEY_WDR_MODE));
    // Compares two truths: the check is reported exactly when the library refuses, so a refusal by
    // the video module alone must not print it.
    EXPECT_EQ(tc.bLibraryRefuses, failedChecks(strOut, kIaCheck) > 0) << strOut;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WdrRefusalTest,
    ::testing::Values(WdrRefusalCase{"LibraryRefuses", true, 0, 0, 1},
                      WdrRefusalCase{"VideoRefuses", false, -3, -static_cast<int>(KEY_WDR_MODE), 0},
                      WdrRefusalCase{"BothRefuse", true, -3, -static_cast<int>(KEY_WDR_MODE), 0}),
    [](const ::testing::TestParamInfo<WdrRefusalCase>& info) { return std::string(info.param.name); });

TEST_F(WdrHandlerTest, AntiShakeNotifiesBeforeTheLibrary) {
    EXPECT_EQ(0, c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true));
    EXPECT_EQ(events(), (Events{V(KEY_ANTI_SHAKE_SWITCH, 1), IA(KEY_ANTI_SHAKE_SWITCH, {1})}));
    EXPECT_EQ(1, value(0, KEY_ANTI_SHAKE_SWITCH));
}

TEST_F(WdrHandlerTest, RefusedAntiShakeNotificationStillReachesTheLibrary) {
    video.refuse(KEY_ANTI_SHAKE_SWITCH, -2);
    // No call here returns -99, so the 0 below must come from setParameter itself.
    int nRet = -99;
    std::string strOut = captureStdout([&] { nRet = c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true); });
    EXPECT_EQ(0, nRet);  // the library's result
    EXPECT_EQ(events(), (Events{V(KEY_ANTI_SHAKE_SWITCH, 1), IA(KEY_ANTI_SHAKE_SWITCH, {1})}));
    EXPECT_EQ(1, value(0, KEY_ANTI_SHAKE_SWITCH));
    EXPECT_LT(0, failedChecks(strOut, kDisCheck)) << strOut;
}

// The reverse of the WDR mode: for anti-shake the library's answer decides. The video module has
// already been told 1 by then, but the table keeps 0.
TEST_F(WdrHandlerTest, AntiShakeResultIsTheLibrarys) {
    iasim::failCommand(KEY_ANTI_SHAKE_SWITCH);
    EXPECT_EQ(-static_cast<int>(KEY_ANTI_SHAKE_SWITCH), c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true));
    EXPECT_EQ(events(), (Events{V(KEY_ANTI_SHAKE_SWITCH, 1), IA(KEY_ANTI_SHAKE_SWITCH, {1}, -1)}));
    EXPECT_EQ(0, value(0, KEY_ANTI_SHAKE_SWITCH));
}

TEST_F(WdrHandlerTest, OtherWdrAndAntiShakeKeysGoOnlyToTheLibrary) {
    EXPECT_EQ(0, c.setParameter(KEY_WDR_STRG, 70, true));
    // No V entry: belonging to the WDR group does not make a key notify the video module, and no
    // change-state pair surrounds it.
    EXPECT_EQ(events(), (Events{IA(KEY_WDR_STRG, {70})}));
}

// Image offset: library first, then the video module, whose answer counts.
class ImageAdjustTest : public WdrHandlerTest, public ::testing::WithParamInterface<u32> {};

// The order is opposite to anti-shake, where the video module hears first.
TEST_P(ImageAdjustTest, LibraryThenVideoModule) {
    const u32 nKey = GetParam();
    EXPECT_EQ(0, c.setParameter(nKey, 7, true));
    EXPECT_EQ(events(), (Events{IA(nKey, {7}), V(nKey, 7)}));
    EXPECT_EQ(7, value(0, nKey));
}

TEST_P(ImageAdjustTest, VideoRefusalIsTheResult) {
    const u32 nKey = GetParam();
    video.refuse(static_cast<int>(nKey), -2);
    EXPECT_EQ(-static_cast<int>(nKey), c.setParameter(nKey, 7, true));
    EXPECT_EQ(events(), (Events{IA(nKey, {7}), V(nKey, 7)}));
    // The seeds of the three keys differ (0, 10 and 20), so the test only asks that 7 was not
    // stored. The library has accepted 7 by this point and is not set back.
    EXPECT_NE(7, value(0, nKey));
}

TEST_P(ImageAdjustTest, LibraryRefusalIsReportedAndTheVideoModuleStillHears) {
    const u32 nKey = GetParam();
    iasim::failCommand(nKey);
    int nRet = -99;
    std::string strOut = captureStdout([&] { nRet = c.setParameter(nKey, 7, true); });
    // The refusal shows up only in the printed check: the video module accepted, so the key counts
    // as applied.
    EXPECT_EQ(0, nRet);
    EXPECT_EQ(events(), (Events{IA(nKey, {7}, -1), V(nKey, 7)}));
    EXPECT_LT(0, failedChecks(strOut, kIaCheck)) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Keys, ImageAdjustTest,
                         ::testing::Values(KEY_CAP_OFF_ADJ_DIRECTION, KEY_CAP_OFF_ADJ_H_CUR, KEY_CAP_OFF_ADJ_V_CUR));

TEST_F(WdrHandlerTest, ImageOffsetTableKeepsItsOrder) {
    std::vector<KeyVal> vec = {{KEY_CAP_OFF_ADJ_H_CUR, 11}, {KEY_CAP_OFF_ADJ_STEP, 2}, {KEY_CAP_OFF_ADJ_V_CUR, 21},
                               {KEY_CAP_OFF_ADJ_DIRECTION, 1}};
    EXPECT_EQ(0, c.setParameters(vec.data(), static_cast<u32>(vec.size()), false));
    // Each key finishes both of its steps before the next begins, and the order of the table is
    // kept rather than sorted. KEY_CAP_OFF_ADJ_STEP goes to the library alone.
    EXPECT_EQ(events(), (Events{IA(KEY_CAP_OFF_ADJ_H_CUR, {11}), V(KEY_CAP_OFF_ADJ_H_CUR, 11),
                                IA(KEY_CAP_OFF_ADJ_STEP, {2}), IA(KEY_CAP_OFF_ADJ_V_CUR, {21}),
                                V(KEY_CAP_OFF_ADJ_V_CUR, 21), IA(KEY_CAP_OFF_ADJ_DIRECTION, {1}),
                                V(KEY_CAP_OFF_ADJ_DIRECTION, 1)}));
    EXPECT_EQ(10, value(0, KEY_CAP_OFF_ADJ_H_CUR));  // no cache: nothing recorded
}

// Each failed check of these handlers: the red block with the handler's
// file, function and condition, an empty detail block, and three log
// records, the last one empty.
struct CheckBlockCase {
    // Each case makes one side refuse, so exactly one block is printed. pszFunction is the
    // handler's name as it appears in that block.
    const char* name;
    u32 nKey;
    bool bVideoRefuses;  // otherwise the library refuses
    const char* pszFunction;
    const char* pszCondition;
};

class CheckBlockTest : public WdrHandlerTest, public ::testing::WithParamInterface<CheckBlockCase> {};

// Puts a backslash before every character with a meaning in a regular expression, so a condition
// matches literally: "*(u32*)p_pVal" becomes "\*\(u32\*\)p_pVal". Unquoted, the parentheses would
// form a group and the stars would repeat.
std::string regexQuoted(const std::string& text) {
    static const std::string kSpecial = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (kSpecial.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

TEST_P(CheckBlockTest, RedBlockWithoutDetailAndThreeLogRecords) {
    const CheckBlockCase& tc = GetParam();
    if (tc.bVideoRefuses)
        video.refuse(static_cast<int>(tc.nKey), -2);
    else
        iasim::failCommand(tc.nKey);
    // The result is ignored on purpose: in these cases the refusal is one the handler only
    // reports.
    std::string strOut = captureStdout([&] { c.setParameter(tc.nKey, 1, true); });
    // The source line number is matched as any digits so that edits to the handlers do not break
    // the test.
    const std::string strWhere = "file:ISensorController\\.cpp fun:" + std::string(tc.pszFunction) + " line:\\d+";
    const std::string strCondition = regexQuoted(std::string(tc.pszCondition) + "   ~~~Assertion failed.");
    // regex_match must cover the entire output, so any extra text fails. The empty detail block is
    // the colour codes at the end with nothing between them. In each \x1b the following backslash
    // ends the hex escape.
    EXPECT_TRUE(std::regex_match(strOut, std::regex("\x1b\\[0m\x1b\\[31m\\[sensor assert\\] " + strWhere + "\n" +
                                                    strCondition + "\n\x1b\\[0m\x1b\\[0m\x1b\\[31m\x1b\\[0m")))
        << strOut;
    std::istringstream objLog(readFile("/mnt/mtd/log/SensorError.log"));
    std::vector<std::string> vecLines;
    // getline yields no extra entry for a final newline, so the size counts the records
    // themselves, including the one that holds just a stamp.
    for (std::string strLine; std::getline(objLog, strLine);) vecLines.push_back(strLine);
    const std::string strStamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[sensor assert\\]";
    // The lines are indexed below, so a short log has to stop the test here.
    ASSERT_EQ(3u, vecLines.size());
    EXPECT_TRUE(std::regex_match(vecLines[0], std::regex(strStamp + " " + strWhere))) << vecLines[0];
    EXPECT_TRUE(std::regex_match(vecLines[1], std::regex(strStamp + " " + strCondition))) << vecLines[1];
    EXPECT_TRUE(std::regex_match(vecLines[2], std::regex(strStamp))) << vecLines[2];
}

// Each row picks the side whose refusal does not decide the result: the library for the WDR mode
// and the image offset, the video module for anti-shake.
INSTANTIATE_TEST_SUITE_P(
    Handlers, CheckBlockTest,
    ::testing::Values(CheckBlockCase{"Hwdr", KEY_WDR_MODE, false, "doHwdr", "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)"},
                      CheckBlockCase{"DIS", KEY_ANTI_SHAKE_SWITCH, true, "doDIS",
                                     "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)"},
                      CheckBlockCase{"ImageAdjust", KEY_CAP_OFF_ADJ_V_CUR, false, "doImageAdjust",
                                     "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)"}),
    [](const ::testing::TestParamInfo<CheckBlockCase>& info) { return std::string(info.param.name); });

// Without a video module every notification counts as accepted.
TEST_F(WdrHandlerTest, NoVideoModule) {
    c.setVideoStreamModule(nullptr);
    iasim::failCommand(KEY_WDR_MODE);
    iasim::failCommand(KEY_ANTI_SHAKE_SWITCH);
    iasim::failCommand(KEY_CAP_OFF_ADJ_H_CUR);
    std::string strOut = captureStdout([&] {
        EXPECT_EQ(0, c.setParameter(KEY_WDR_MODE, 1, true));
        EXPECT_EQ(-static_cast<int>(KEY_ANTI_SHAKE_SWITCH), c.setParameter(KEY_ANTI_SHAKE_SWITCH, 1, true));
        EXPECT_EQ(0, c.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 12, true));
    });
    // The change-state pair disappears with the module too, leaving the library calls alone.
    EXPECT_EQ(events(), (Events{IA(KEY_WDR_MODE, {1}, -1), IA(KEY_ANTI_SHAKE_SWITCH, {1}, -1),
                                IA(KEY_CAP_OFF_ADJ_H_CUR, {12}, -1)}));
    EXPECT_TRUE(video.notifications().empty());
    // The WDR mode and the offset take their result from the video module, which counts as
    // accepting, so they are stored even though the library refused. Anti-shake takes the
    // library's result and fails.
    EXPECT_EQ(1, value(0, KEY_WDR_MODE));
    EXPECT_EQ(12, value(0, KEY_CAP_OFF_ADJ_H_CUR));
    // Only the two library refusals are reported, not the notifications.
    EXPECT_EQ(0, failedChecks(strOut, kDisCheck)) << strOut;
    // Three library calls fail but two are reported: anti-shake passes its library refusal on as
    // the result instead of printing a check.
    EXPECT_EQ(2, failedChecks(strOut, kIaCheck)) << strOut;
}

}  // namespace
