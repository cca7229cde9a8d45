// Lens, PTZ and status operations.
#include <functional>

#include "ControllerFixture.h"

namespace {

// Drives the controller c against the simulated library and reads back its journal. The tests fix
// which command and value each operation sends, what a refused command returns, and which outputs
// stay untouched.
class LensTest : public ControllerFixture {};

struct RatioCase {
    int32_t position;
    // Zoom ratio in thousandths, so 1500 stands for 1.5 times.
    int ratio;
};

TEST_F(LensTest, ZoomRatioTable) {
    // Between two table points the ratio is interpolated down from the upper one, and the part
    // taken off is truncated. For 28000, between 27264 (3000) and 28672 (4000), 672 * 1000 / 1408
    // gives 477, so the result is 3523. The same rule makes 24575 already 2000, since 1000 / 8192
    // truncates to 0.
    const RatioCase cases[] = {
        {0, 1000},          {16383, 1000},      {16384, 1000},  {16385, 1001}, {20480, 1500},
        {24575, 2000},      {24576, 2000},      {24577, 2001},  {27264, 3000}, {28000, 3523},
        {31423, 15995},     {31424, 16000},
        // Beyond the table's top the top ratio holds, as 1000 does below it.
        {31425, 16000},     {40000, 16000},     {0x7fffffff, 16000},
        // Positions are unsigned: -1 lies beyond the top.
        {-1, 16000},
    };
    for (const RatioCase& tc : cases) {
        SCOPED_TRACE(tc.position);
        iasim::setValue(0x620, tc.position);
        // Calls from the previous round must go, because exactly one is expected below.
        iasim::clearJournal();
        // Start values that no case expects show that both outputs are really written.
        int position = -3, ratio = -7;
        EXPECT_TRUE(c.getZoomValue(position, ratio));
        // The raw position comes back unclamped, even where the ratio is held at its top or
        // bottom.
        EXPECT_EQ(tc.position, position);
        EXPECT_EQ(tc.ratio, ratio);
        // One read has to serve both outputs, so that the ratio belongs to the position returned
        // with it.
        ASSERT_EQ(1u, iasim::journal().size());
        EXPECT_EQ(0x620u, iasim::journal()[0].cmd);
        EXPECT_EQ(static_cast<u32>(IA_CMD_OPT_GET), iasim::journal()[0].opt);
    }
}

TEST_F(LensTest, EveryTablePositionGivesItsWholeRatio) {
    // The point at index k stands for ratio 1000 * (k + 1). The steps are uneven: 8192 positions
    // between the first two points, but only 192 between the last two.
    const int32_t positions[16] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                                   30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        iasim::setValue(0x620, positions[k]);
        int position = 0, ratio = 0;
        EXPECT_TRUE(c.getZoomValue(position, ratio));
        EXPECT_EQ(1000 * (k + 1), ratio);
        // The first point has none below it. All gaps are even, so the midpoints are exact: for k
        // = 15 the position is 31328 and the ratio 15500.
        if (k > 0) {
            // Halfway to the point below: half a ratio less, truncated.
            iasim::setValue(0x620, (positions[k - 1] + positions[k]) / 2);
            EXPECT_TRUE(c.getZoomValue(position, ratio));
            EXPECT_EQ(1000 * (k + 1) - 500, ratio);
        }
    }
}

TEST_F(LensTest, FailedZoomReadLeavesRatio) {
    iasim::failCommand(0x620, IA_CMD_OPT_GET);
    int position = 5, ratio = -7;
    // Only the ratio is promised to survive a failed read; the position is deliberately not
    // checked.
    EXPECT_FALSE(c.getZoomValue(position, ratio));
    EXPECT_EQ(-7, ratio);
}

struct MoveCase {
    const char* name;
    std::function<bool(ISensorController&)> move;
    // Command that selects the mode the move depends on; it is sent first, with the value in mode.
    u32 modeCmd;
    int32_t mode;
    u32 moveCmd;
};

// The move follows only a mode the library accepted.
TEST_F(LensTest, TwoStepMoves) {
    // Both focus moves first set 0x600 to 1, and both iris moves first set 0x10 to 3. The move
    // command itself carries the value 1 each time.
    const MoveCase cases[] = {
        {"focusFar", [](ISensorController& x) { return x.focusFar(); }, 0x600, 1, 0x612},
        {"focusNear", [](ISensorController& x) { return x.focusNear(); }, 0x600, 1, 0x611},
        {"irisUp", [](ISensorController& x) { return x.irisUp(); }, 0x10, 3, 0x53},
        {"irisDown", [](ISensorController& x) { return x.irisDown(); }, 0x10, 3, 0x54},
    };
    for (const MoveCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The previous case ends with its move command still set to fail, so failures are cleared
        // before the normal run.
        iasim::clearFailures();
        iasim::clearJournal();
        EXPECT_TRUE(tc.move(c));
        EXPECT_EQ((SentList{{tc.modeCmd, tc.mode}, {tc.moveCmd, 1}}), sent());

        iasim::failCommand(tc.modeCmd, IA_CMD_OPT_SET);
        iasim::clearJournal();
        EXPECT_FALSE(tc.move(c));
        // A refused command still appears in the sent list, so the lone mode entry means it was
        // tried and the move was not.
        EXPECT_EQ((SentList{{tc.modeCmd, tc.mode}}), sent());
        EXPECT_TRUE(iasim::callsFor(tc.moveCmd).empty());

        // Without this the mode command would still fail and the move would never be reached.
        iasim::clearFailures();
        iasim::failCommand(tc.moveCmd, IA_CMD_OPT_SET);
        iasim::clearJournal();
        EXPECT_FALSE(tc.move(c));
        // After a refused move nothing more is sent, so the mode stays switched; callers get false
        // but no rollback.
        EXPECT_EQ((SentList{{tc.modeCmd, tc.mode}, {tc.moveCmd, 1}}), sent());
    }
}

struct SetCase {
    const char* name;
    std::function<bool(ISensorController&)> op;
    u32 cmd;
    int32_t value;
};

TEST_F(LensTest, SingleCommandOperations) {
    // Setters pass their argument through unchanged, while the two zoom steps send a fixed 1.
    const SetCase cases[] = {
        {"zoomIn", [](ISensorController& x) { return x.zoomIn(); }, 0x621, 1},
        {"zoomOut", [](ISensorController& x) { return x.zoomOut(); }, 0x622, 1},
        {"setZoomValue", [](ISensorController& x) { return x.setZoomValue(20000); }, 0x620, 20000},
        {"setFocusValue", [](ISensorController& x) { return x.setFocusValue(4321); }, 0x610, 4321},
        {"setFocusMode", [](ISensorController& x) { return x.setFocusMode(2); }, 0x600, 2},
        {"setPTZRunState", [](ISensorController& x) { return x.setPTZRunState(3); }, 0x660, 3},
    };
    for (const SetCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        iasim::clearFailures();
        iasim::clearJournal();
        EXPECT_TRUE(tc.op(c));
        EXPECT_EQ((SentList{{tc.cmd, tc.value}}), sent());
        iasim::failCommand(tc.cmd, IA_CMD_OPT_SET);
        // The refusal must reach the caller as false. The failure set here is cleared at the start
        // of the next round.
        EXPECT_FALSE(tc.op(c));
    }
}

TEST_F(LensTest, LensCommandsAreNeverDropped) {
    // Covers no flags at all, which shows that ready_flag is not required, two single states, and
    // the six lowest bits together.
    for (u32 flags : {0u, static_cast<u32>(init_flag), static_cast<u32>(switching_flag), 0x3fu}) {
        SCOPED_TRACE(flags);
        A::setFlags(c, flags);
        iasim::clearJournal();
        EXPECT_TRUE(c.zoomIn());
        EXPECT_TRUE(c.focusNear());
        // focusNear adds its mode command, so two operations give three entries.
        EXPECT_EQ((SentList{{0x621, 1}, {0x600, 1}, {0x611, 1}}), sent());
    }
}

struct ReadCase {
    const char* name;
    std::function<bool(ISensorController&, int&)> read;
    u32 cmd;
};

TEST_F(LensTest, Reads) {
    const ReadCase cases[] = {
        {"getFocusValue", [](ISensorController& x, int& v) { return x.getFocusValue(v); }, 0x610},
        {"getFocusMode", [](ISensorController& x, int& v) { return x.getFocusMode(v); }, 0x600},
        {"getDNMode", [](ISensorController& x, int& v) { return x.getDNMode(v); }, 0x99},
        {"getWDR", [](ISensorController& x, int& v) { return x.getWDR(v); }, 0x940},
        {"getAFStatistic",
         [](ISensorController& x, int& v) {
             // This getter takes an unsigned value, unlike the others, so it is adapted to the
             // common signature. The output is copied even when the call fails, which is harmless
             // as the test checks only the return value then.
             unsigned int u = 0;
             bool b = x.getAFStatistic(u);
             v = static_cast<int>(u);
             return b;
         },
         0x670},
    };
    iasim::setValue(0x610, 4000);
    iasim::setValue(0x600, 2);
    iasim::setDayNight(1);
    iasim::setValue(0x940, 1);
    // Matched to the cases by index, so both lists must keep the same order. The last value
    // depends on the focus of 4000 set above; changing that focus changes the statistic.
    const int expect[] = {4000, 2, 1, 1, 80000};  // the statistic peaks at focus 5000
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const ReadCase& tc = cases[i];
        SCOPED_TRACE(tc.name);
        iasim::clearJournal();
        int v = -1;
        EXPECT_TRUE(tc.read(c, v));
        EXPECT_EQ(expect[i], v);
        ASSERT_EQ(1u, iasim::journal().size());
        // Day/night mode and WDR are both expected as 1, so only the command tells a mixed-up
        // getter apart.
        EXPECT_EQ(tc.cmd, iasim::journal()[0].cmd);
        EXPECT_EQ(static_cast<u32>(IA_CMD_OPT_GET), iasim::journal()[0].opt);
        // Set after the successful read and not cleared in the loop. That works because each case
        // reads a different command.
        iasim::failCommand(tc.cmd, IA_CMD_OPT_GET);
        EXPECT_FALSE(tc.read(c, v));
    }
}

TEST_F(LensTest, ExecutionStatusTracedAtLevelSix) {
    iasim::setExecStatus(0x600, 2);
    int status = -1;
    std::string out = captureStdout([&] { EXPECT_TRUE(c.getCmdExecStatus(0x600, status)); });
    EXPECT_EQ(2, status);
    // Without the debug sign the call must print nothing.
    EXPECT_EQ("", out);
    ASSERT_EQ(1u, iasim::journal().size());
    // The command being asked about is sent as the command itself; the option is what marks the
    // call as a status request.
    EXPECT_EQ(0x600u, iasim::journal()[0].cmd);
    EXPECT_EQ(static_cast<u32>(IA_CMD_OPT_GET_EXEC_STATUS), iasim::journal()[0].opt);

    setDebugSign("6\n");
    // Reset so that the second read has to deliver the 2 again.
    status = -1;
    out = captureStdout([&] { EXPECT_TRUE(c.getCmdExecStatus(0x600, status)); });
    EXPECT_EQ(2, status);
    // The search text stops before the line number, which changes whenever the source above the
    // trace is edited.
    EXPECT_NE(std::string::npos,
              out.find("\033[0m\033[0m[sensor dbg] file:ISensorController.cpp fun:getCmdExecStatus line:"))
        << out;
    EXPECT_NE(std::string::npos, out.find("=================  get exec status cmd(0x600)       value(2)   "
                                          "======================\n\033[0m"))
        << out;

    iasim::failCommand(0x600, IA_CMD_OPT_GET_EXEC_STATUS);
    out = captureStdout([&] { EXPECT_FALSE(c.getCmdExecStatus(0x600, status)); });
    // The trace is printed only after a successful read, so a failed one leaves no line with a
    // stale status.
    EXPECT_EQ(std::string::npos, out.find("get exec status")) << out;
}

TEST_F(LensTest, VersionText) {
    iasim::setVersionText("CAM-SENSOR V2.4.1 20260115");
    std::string text = "old";
    EXPECT_TRUE(c.getCameraVerInf(text));
    EXPECT_EQ("CAM-SENSOR V2.4.1 20260115", text);
    ASSERT_EQ(1u, iasim::callsFor(0x9c0, IA_CMD_OPT_GET).size());

    // A long text is what the 50-byte buffer holds before its terminator.
    iasim::setVersionText(std::string(80, 'v'));
    EXPECT_TRUE(c.getCameraVerInf(text));
    // Of 80 characters 49 remain, because the fiftieth byte holds the terminator.
    EXPECT_EQ(std::string(49, 'v'), text);

    iasim::failCommand(0x9c0, IA_CMD_OPT_GET);
    text = "kept";
    EXPECT_FALSE(c.getCameraVerInf(text));
    // On failure the caller's text is neither cleared nor partly overwritten.
    EXPECT_EQ("kept", text);
}

TEST_F(LensTest, TypeAndStatus) {
    g_stSysConf.moduleConfig.nModuleId = 0x2a17;
    // The type is taken from the global configuration, with no request to the library.
    EXPECT_EQ(0x2a17, c.getSensorType());
    EXPECT_EQ(0, c.getSensorStatus());
    A::setFlags(c, init_flag | uinit_flag | reset_flag | switching_flag);
    // Four other flags set at once still give 0, so the status does not simply mean that some flag
    // is set.
    EXPECT_EQ(0, c.getSensorStatus());
    A::setFlags(c, ready_flag);
    EXPECT_EQ(1, c.getSensorStatus());
    A::setFlags(c, ready_flag | uinit_flag);
    // ready_flag alone decides the status; having uinit_flag beside it does not take it back to 0.
    EXPECT_EQ(1, c.getSensorStatus());
    c.printDebugMsg();
    // Covers all the calls above, including printDebugMsg: none of them may reach the library.
    EXPECT_TRUE(iasim::journal().empty());
}

}  // namespace
