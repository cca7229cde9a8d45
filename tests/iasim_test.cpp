// The simulated image-algorithm library.
#include <string.h>

#include <string>
#include <vector>

#include "SensorTestSupport.h"
#include "ia_ioctrl.h"
#include "iasim.h"

namespace {

using Words = std::vector<int32_t>;

// Takes the command as a plain number, so a test can also send one the enum may not name, such as
// 0x4321. The one pointer carries the input in and the answer out.
int call(uint32_t cmd, uint32_t opt, void* data) { return ia_ioctrl(static_cast<ia_cmd_e>(cmd), opt, data); }

int32_t get(uint32_t cmd) {
    // An odd start value: a get that reported success without writing the word would return -12345
    // and fail the caller's comparison, where a start of 0 could pass unnoticed.
    int32_t v = -12345;
    EXPECT_EQ(0, call(cmd, IA_CMD_OPT_GET, &v)) << std::hex << cmd;
    return v;
}

// Hands the result code back unchecked, so a test can expect a refusal. The word is this
// function's own copy: a test that needs to see what the call left in it uses call() instead.
int set(uint32_t cmd, int32_t v) { return call(cmd, IA_CMD_OPT_SET, &v); }

// The tests count on a simulator in its boot state with an empty journal: several read
// journal().at(0) or expect 0x22 to hold 50 without a reset() of their own.
class IaSimTest : public DeviceRootTest {};

}  // namespace

// Every command the key-command map sends is one the simulator answers (its
// own list, IaCommands.def), and starts from the value that list gives.
TEST_F(IaSimTest, EveryMapCommandIsKnownAndStartsFromItsListedValue) {
    // Each row of the key map shrinks to its cmd column, so a key added to SensorKeys.def is
    // tested without an edit here.
    const uint32_t mapCommands[] = {
#define SNS_KEY_CMD(name, key, cmd, handler) cmd,
#include "SensorKeys.def"
    };
    struct Listed {
        uint32_t cmd;
        int32_t initial;
    };
    const Listed listed[] = {
#define IASIM_COMMAND(cmd, name, initial) {cmd, initial},
#include "IaCommands.def"
    };
    for (uint32_t cmd : mapCommands) {
        EXPECT_TRUE(iasim::knowsCommand(cmd)) << std::hex << cmd;
        // The day/night thresholds and times are records (below).
        if (cmd == 0x91 || cmd == 0x92 || (cmd >= 0x95 && cmd <= 0x98)) continue;
        // Only single-word commands get this far: get() offers room for one int32_t, while a
        // record fills two or four words. A command absent from the list would pass this loop with
        // nothing compared, which is why knowsCommand is checked first.
        for (const Listed& c : listed) {
            if (c.cmd != cmd) continue;
            EXPECT_EQ(c.initial, get(cmd)) << std::hex << cmd;
            EXPECT_EQ(c.initial, iasim::value(cmd)) << std::hex << cmd;
        }
    }
    EXPECT_FALSE(iasim::knowsCommand(0x4321));
    // Either command answers with the whole pair of thresholds. The struct starts at zero, so 20
    // and 60 can only come from the call.
    for (uint32_t cmd : {0x91u, 0x92u}) {
        dn_thr_st thr = {0, 0};
        ASSERT_EQ(0, call(cmd, IA_CMD_OPT_GET, &thr));
        EXPECT_EQ(20u, thr.d2n_thr);
        EXPECT_EQ(60u, thr.n2d_thr);
    }
    for (uint32_t cmd = 0x95; cmd <= 0x98; ++cmd) {
        dn_time_st t = {0, 0, 0, 0};
        ASSERT_EQ(0, call(cmd, IA_CMD_OPT_GET, &t));
        // The outer parentheses are needed: the preprocessor doesn't treat braces as grouping, so
        // the commas inside them would split the macro's arguments.
        EXPECT_EQ((Words{18, 0, 6, 0}), (Words{int32_t(t.d2n_hour), int32_t(t.d2n_min), int32_t(t.n2d_hour),
                                               int32_t(t.n2d_min)}));
    }
    EXPECT_EQ(0, get(0x4321));  // unknown commands hold 0
}

TEST_F(IaSimTest, SetAndGetAreJournalledWithTheirWords) {
    EXPECT_EQ(0, set(0x22, 60));
    int32_t v = -1;
    EXPECT_EQ(0, call(0x22, IA_CMD_OPT_GET, &v));
    EXPECT_EQ(60, v);
    EXPECT_EQ(60, iasim::value(0x22));
    // setValue and value go round ia_ioctrl and leave no journal entry. The total of three below
    // is the set and get of 0x22 plus this get of 0x921.
    iasim::setValue(0x921, 77);
    EXPECT_EQ(77, get(0x921));

    std::vector<iasim::Call> j = iasim::callsFor(0x22);
    ASSERT_EQ(2u, j.size());
    EXPECT_EQ(0u, j[0].opt);
    EXPECT_EQ(Words{60}, j[0].in);
    EXPECT_EQ(Words{60}, j[0].out);
    EXPECT_EQ(0, j[0].result);
    EXPECT_EQ(1u, j[1].opt);
    // The journal keeps the caller's word from before the call as well as after it: -1 went in, 60
    // came out.
    EXPECT_EQ(Words{-1}, j[1].in);
    EXPECT_EQ(Words{60}, j[1].out);
    EXPECT_EQ(1u, iasim::callsFor(0x22, IA_CMD_OPT_SET).size());
    EXPECT_EQ(3u, iasim::journal().size());
    iasim::clearJournal();
    EXPECT_TRUE(iasim::journal().empty());
    // Switching the journal off stops the recording only; the next set still takes effect and
    // moves the value to 61.
    iasim::setJournaling(false);
    set(0x22, 61);
    EXPECT_TRUE(iasim::journal().empty());
    EXPECT_EQ(61, iasim::value(0x22));
}

TEST_F(IaSimTest, RecordCommandsTakeWholeRecords) {
    dn_thr_st thr = {30, 70};
    // Both threshold commands share one record, so a set through 0x92 changes 0x91 too. value()
    // gives the word belonging to the command: the first, 30, for 0x91 and the second, 70, for
    // 0x92.
    ASSERT_EQ(0, call(0x92, IA_CMD_OPT_SET, &thr));
    EXPECT_EQ(30, iasim::value(0x91));
    EXPECT_EQ(70, iasim::value(0x92));
    EXPECT_EQ((Words{30, 70}), iasim::record(0x91));
    EXPECT_EQ((Words{30, 70}), iasim::callsFor(0x92, 0).at(0).in);

    dn_time_st t = {18, 30, 6, 0};
    // The time commands share a record in the same way: sent through 0x96, read back through 0x98.
    // The value of 0x96 is the second word, the 30 minutes.
    ASSERT_EQ(0, call(0x96, IA_CMD_OPT_SET, &t));
    EXPECT_EQ((Words{18, 30, 6, 0}), iasim::record(0x98));
    EXPECT_EQ(30, iasim::value(0x96));
    EXPECT_EQ((Words{18, 30, 6, 0}), iasim::callsFor(0x96).at(0).out);

    ia_sensor_check_st check = {{1, 2, 3}, 99};
    ASSERT_EQ(0, call(IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET, &check));
    EXPECT_EQ((Words{1, 2, 3, 99}), iasim::record(IA_CMD_SENSOR_CHECK));
    iasim::setCheckResult(5);
    ia_sensor_check_st ask = {{1, 2, 0}, 0};
    // A get here also takes input: the three arguments come from the caller, and only the result
    // is filled in, with the 5 set above. The exchange then replaces the stored record, so {1, 2,
    // 3, 99} becomes {1, 2, 0, 5}.
    ASSERT_EQ(0, call(IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, &ask));
    EXPECT_EQ(5, ask.result);
    EXPECT_EQ((Words{1, 2, 0}), (Words{ask.arg[0], ask.arg[1], ask.arg[2]}));
    iasim::Call last = iasim::callsFor(IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET).at(0);
    EXPECT_EQ((Words{1, 2, 0, 0}), last.in);
    EXPECT_EQ((Words{1, 2, 0, 5}), last.out);
    EXPECT_EQ((Words{1, 2, 0, 5}), iasim::record(IA_CMD_SENSOR_CHECK));
    // A command that holds a single value has no record, and an empty list says so.
    EXPECT_TRUE(iasim::record(0x22).empty());
}

TEST_F(IaSimTest, DynamicListIsBoundedBySixteen) {
    // The guard word lies right behind the list, so a write past the sixteenth slot would change
    // it.
    struct {
        ia_dynamic_params_cmds_st list;
        int32_t guard;
    } buf;
    memset(&buf, 0, sizeof(buf));
    buf.guard = 0x5a5a5a5a;
    ASSERT_EQ(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &buf.list));
    EXPECT_EQ(5, buf.list.cmd_cnt);
    EXPECT_EQ((Words{0x10, 0x31, 0x32, 0x300, 0x940}), Words(buf.list.cmd_list, buf.list.cmd_list + 5));
    EXPECT_EQ((Words{0x10, 0x31, 0x32, 0x300, 0x940}), iasim::dynamicList());
    // The journal holds the whole struct, the count and all 16 slots, although only five are in
    // use.
    EXPECT_EQ(17u, iasim::journal().at(0).out.size());

    Words many;
    // Twenty commands, 0x100 to 0x113, for sixteen slots: the first sixteen are kept, so the last
    // one delivered is 0x10f.
    for (int i = 0; i < 20; ++i) many.push_back(0x100 + i);
    iasim::setDynamicList(many);
    memset(&buf.list, 0, sizeof(buf.list));
    ASSERT_EQ(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &buf.list));
    EXPECT_EQ(16, buf.list.cmd_cnt);
    EXPECT_EQ(0x10f, buf.list.cmd_list[15]);
    EXPECT_EQ(0x5a5a5a5a, buf.guard);

    // Forces a count larger than the array, while the write itself stays inside the struct. Code
    // that reads the list has to bound the count by 16 itself.
    iasim::setDynamicListCount(40);
    ASSERT_EQ(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &buf.list));
    EXPECT_EQ(40, buf.list.cmd_cnt);
    EXPECT_EQ(0x5a5a5a5a, buf.guard);
    int32_t word = 0;
    EXPECT_EQ(iasim::IASIM_ERR_BAD_OPTION, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_SET, &word));
}

TEST_F(IaSimTest, RangeRecordsOfTheDynamicCommands) {
    Words shutter;
    for (int i = 1; i <= 18; ++i) shutter.push_back(i);
    struct Case {
        uint32_t cmd;
        int32_t def;
        Words items;
    } cases[] = {
        {0x10, 0, {0, 1, 2, 3, 4}}, {0x31, 6, shutter}, {0x32, 6, shutter}, {0x300, 0, {0, 1, 2, 3}}, {0x940, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        // The checks below don't print the command, so the trace names it, in decimal: 0x31 shows
        // as 49.
        SCOPED_TRACE(c.cmd);
        ia_dynamic_params_attr_st r;
        memset(&r, 0, sizeof(r));
        ASSERT_EQ(0, call(c.cmd, IA_CMD_OPT_GET_PARAM_RNAGE, &r));
        EXPECT_EQ(1, r.type);
        EXPECT_EQ(c.def, r.default_val);
        EXPECT_EQ(c.items.front(), r.min_val);
        EXPECT_EQ(c.items.back(), r.max_val);
        // Must stop the test on a mismatch, because the next line reads items_cnt entries from a
        // fixed array.
        ASSERT_EQ(static_cast<int32_t>(c.items.size()), r.items_cnt);
        EXPECT_EQ(c.items, Words(r.item, r.item + r.items_cnt));
        EXPECT_EQ(c.def, iasim::value(c.cmd));  // the value starts at the range's default
    }
    // 69 words are the five single fields (type, default, minimum, maximum, count) and 64 items.
    EXPECT_EQ(69u, iasim::journal().at(0).in.size());

    ia_dynamic_params_attr_st r;
    // Filled with a pattern to show that a refused call leaves the caller's struct as it was.
    memset(&r, 0x11, sizeof(r));
    EXPECT_EQ(iasim::IASIM_ERR_NO_RANGE, call(0x22, IA_CMD_OPT_GET_PARAM_RNAGE, &r));
    EXPECT_EQ(0x11111111, r.default_val);

    struct {
        ia_dynamic_params_attr_st r;
        int32_t guard;
    } big;
    big.guard = 0x5a5a5a5a;
    Words seventy;
    // Seventy items, 0 to 690, for 64 places: the last one kept is number 63, which is 630.
    for (int i = 0; i < 70; ++i) seventy.push_back(i * 10);
    iasim::setRange(0x22, 30, seventy);
    ASSERT_EQ(0, call(0x22, IA_CMD_OPT_GET_PARAM_RNAGE, &big.r));
    EXPECT_EQ(64, big.r.items_cnt);
    EXPECT_EQ(630, big.r.item[63]);
    EXPECT_EQ(0x5a5a5a5a, big.guard);
    iasim::clearRange(0x22);
    EXPECT_EQ(iasim::IASIM_ERR_NO_RANGE, call(0x22, IA_CMD_OPT_GET_PARAM_RNAGE, &big.r));
}

TEST_F(IaSimTest, CorrectMovesToTheNearestAllowedItemAndSetsStayInRange) {
    // A range with a gap, to show the rounding: 15 lies equally far from 10 and 20 and goes to the
    // lower, 16 goes to 20.
    iasim::setRange(0x941, 10, {10, 20});
    struct Case {
        uint32_t cmd;
        int32_t in, out;
    } cases[] = {
        {0x31, 0, 1}, {0x31, 20, 18}, {0x31, 7, 7}, {0x10, -5, 0}, {0x940, 3, 1},
        {0x941, 15, 10}, {0x941, 16, 20}, {0x22, 500, 500},  // no range: left alone
    };
    for (const Case& c : cases) {
        int32_t v = c.in;
        EXPECT_EQ(0, call(c.cmd, IA_CMD_OPT_CORRECT_PARAM, &v));
        EXPECT_EQ(c.out, v) << std::hex << c.cmd << std::dec << " " << c.in;
    }
    // A set doesn't correct: 19 is refused, where a correct call would have made it 18. The value
    // is still the default 6, which also shows that the corrections above changed only the
    // caller's word and stored nothing.
    EXPECT_EQ(iasim::IASIM_ERR_OUT_OF_RANGE, set(0x31, 19));
    EXPECT_EQ(6, iasim::value(0x31));
    EXPECT_EQ(0, set(0x31, 18));
    EXPECT_EQ(18, iasim::value(0x31));
}

TEST_F(IaSimTest, StatusVersionDayNightFocusAndPtz) {
    int32_t status = -1;
    EXPECT_EQ(0, call(0x621, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
    iasim::setExecStatus(0x621, 1);
    EXPECT_EQ(0, call(0x621, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(1, status);

    struct {
        char text[50];
        char guard[14];
    } ver;
    memset(&ver, 0, sizeof(ver.text));
    memset(ver.guard, 'G', sizeof(ver.guard));
    ASSERT_EQ(0, call(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, ver.text));
    EXPECT_STREQ("IASIM 3.2.1 build 20261201", ver.text);
    EXPECT_EQ(std::string(14, 'G'), std::string(ver.guard, 14));
    // The 50 bytes of text are journalled as 4-byte words, rounded up to 13.
    EXPECT_EQ(13u, iasim::callsFor(IA_CMD_VERSION_INFO).at(0).out.size());
    // Sixty characters are cut to 49, which leaves the last of the 50 bytes for the terminator.
    iasim::setVersionText(std::string(60, 'v'));
    ASSERT_EQ(0, call(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, ver.text));
    EXPECT_EQ(std::string(49, 'v'), std::string(ver.text));
    EXPECT_EQ(std::string(14, 'G'), std::string(ver.guard, 14));
    int32_t word = 0;
    EXPECT_EQ(iasim::IASIM_ERR_BAD_OPTION, call(IA_CMD_VERSION_INFO, IA_CMD_OPT_SET, &word));

    // The day/night state can be read through ia_ioctrl but not set; a test moves it from the
    // simulator's side.
    iasim::setDayNight(1);
    EXPECT_EQ(1, get(IA_CMD_DN_STATE));
    EXPECT_EQ(iasim::IASIM_ERR_BAD_OPTION, set(IA_CMD_DN_STATE, 0));

    EXPECT_EQ(100000, get(IA_CMD_AF_STATISTIC));  // in focus
    EXPECT_EQ(0, set(0x612, 1));                  // one step far
    EXPECT_EQ(5016, iasim::value(0x610));
    // The step moved the focus by 16, from 5000 to 5016, and the statistic fell by 320, or 20 for
    // each unit out of focus. A value set directly, as below, replaces this computed one.
    EXPECT_EQ(99680, get(IA_CMD_AF_STATISTIC));
    iasim::setValue(IA_CMD_AF_STATISTIC, 1234);
    EXPECT_EQ(1234, get(IA_CMD_AF_STATISTIC));

    EXPECT_EQ(0, set(IA_CMD_PTZ_RUN_STATE, 1));
    EXPECT_EQ(1, iasim::value(IA_CMD_PTZ_RUN_STATE));
}

// The camera's day or night at a time of day: forced by the day/night
// mode, else night from the night-from to the day-from time it received.
TEST_F(IaSimTest, NightFollowsTheModeAndTheTimesItReceived) {
    // Modes 0 and 3 go by the times, 1 forces day and 2 forces night. Night includes its first
    // minute but not its last: with 18:00 to 6:00, 18:00 is night and 6:00 is day. It may span
    // midnight or not (1:00 to 5:00), and equal times give day.
    struct Case {
        int32_t mode;
        dn_time_st times;
        int hour, minute;
        int night;
    } cases[] = {
        {0, {18, 0, 6, 0}, 3, 0, 1}, {0, {18, 0, 6, 0}, 12, 0, 0},   {0, {18, 0, 6, 0}, 18, 0, 1},
        {0, {18, 0, 6, 0}, 6, 0, 0}, {0, {18, 30, 6, 0}, 18, 29, 0}, {3, {18, 0, 6, 0}, 23, 59, 1},
        {3, {1, 0, 5, 0}, 0, 30, 0}, {3, {1, 0, 5, 0}, 4, 59, 1},    {0, {7, 0, 7, 0}, 7, 0, 0},
        {1, {18, 0, 6, 0}, 3, 0, 0}, {2, {18, 0, 6, 0}, 12, 0, 1},
    };
    for (const Case& c : cases) {
        dn_time_st t = c.times;
        ASSERT_EQ(0, set(0x90, c.mode));
        ASSERT_EQ(0, call(0x95, IA_CMD_OPT_SET, &t));
        // The time is passed as minutes since midnight, so 18:29 is 1109, one minute short of a
        // night from 18:30.
        EXPECT_EQ(c.night, iasim::nightAt(c.hour * 60 + c.minute))
            << "mode " << c.mode << ", night " << t.d2n_hour << ":" << t.d2n_min << " to " << t.n2d_hour << ":"
            << t.n2d_min << ", at " << c.hour << ":" << c.minute;
    }
}

TEST_F(IaSimTest, LensMovesStepAndStayWithinTravel) {
    EXPECT_EQ(0, set(0x622, 1));  // zoom out at the wide end
    EXPECT_EQ(16384, iasim::value(0x620));
    // Two steps of 256 each, hence the 512 below.
    EXPECT_EQ(0, set(0x621, 1));
    EXPECT_EQ(0, set(0x621, 1));
    EXPECT_EQ(16384 + 512, get(0x620));
    EXPECT_EQ(0, set(0x611, 1));
    EXPECT_EQ(5000 - 16, iasim::value(0x610));
    EXPECT_EQ(0, set(0x53, 1));
    EXPECT_EQ(51, iasim::value(0x52));
    EXPECT_EQ(0, set(0x54, 1));
    EXPECT_EQ(0, set(0x54, 1));
    EXPECT_EQ(49, iasim::value(0x52));
    // A full step from 31400 would reach 31656; it stops at the end of the travel, 31424.
    iasim::setValue(0x620, 31400);
    EXPECT_EQ(0, set(0x621, 1));
    EXPECT_EQ(31424, iasim::value(0x620));
    EXPECT_EQ(0, set(0x650, 1));  // lens reset
    EXPECT_EQ(16384, iasim::value(0x620));
    EXPECT_EQ(5000, iasim::value(0x610));

    // A position a scheme file set anywhere in the 32-bit range: the step
    // lands inside the travel instead of overflowing.
    struct Case {
        uint32_t position, move;
        int32_t start, end;
    } cases[] = {
        {0x52, 0x54, INT32_MIN, 0},       {0x52, 0x53, INT32_MAX, 100}, {0x620, 0x622, INT32_MIN, 16384},
        {0x620, 0x621, INT32_MAX, 31424}, {0x610, 0x611, INT32_MIN, 0}, {0x610, 0x612, INT32_MAX, 10000},
    };
    for (const Case& c : cases) {
        // setValue stores the position without holding it to the travel, which is how the extreme
        // starts get in. Stepping down from INT32_MIN in plain 32-bit arithmetic would be signed
        // overflow, undefined in C++.
        iasim::setValue(c.position, c.start);
        EXPECT_EQ(0, set(c.move, 1)) << std::hex << c.move;
        EXPECT_EQ(c.end, iasim::value(c.position)) << std::hex << c.move;
    }
}

TEST_F(IaSimTest, InjectedFailuresHaveNoEffect) {
    iasim::failCommand(0x22, IA_CMD_OPT_SET, -3);
    EXPECT_EQ(-3, set(0x22, 70));
    EXPECT_EQ(50, get(0x22));  // other options still work
    iasim::Call c = iasim::callsFor(0x22, IA_CMD_OPT_SET).at(0);
    EXPECT_EQ(-3, c.result);
    EXPECT_EQ(Words{70}, c.in);
    EXPECT_EQ(Words{70}, c.out);

    // A failure set for one option outranks one for the whole command: get gives -8 and set still
    // gives the -3 from above, while correct, with none of its own, gives the default code.
    iasim::failCommand(0x22);  // every option, default code
    iasim::failCommand(0x22, IA_CMD_OPT_GET, -8);
    int32_t v = -1;
    EXPECT_EQ(-8, call(0x22, IA_CMD_OPT_GET, &v));
    EXPECT_EQ(-1, v);  // untouched
    EXPECT_EQ(-3, set(0x22, 70));
    EXPECT_EQ(iasim::IASIM_ERR_INJECTED, call(0x22, IA_CMD_OPT_CORRECT_PARAM, &v));
    // With its own failure gone, get falls back to the command-wide one. Clearing without an
    // option, as below, removes the set's failure as well.
    iasim::clearFailure(0x22, IA_CMD_OPT_GET);
    EXPECT_EQ(iasim::IASIM_ERR_INJECTED, call(0x22, IA_CMD_OPT_GET, &v));
    iasim::clearFailure(0x22);  // all of 0x22
    EXPECT_EQ(0, set(0x22, 70));
    EXPECT_EQ(70, iasim::value(0x22));

    iasim::failCommand(0x91, IA_CMD_OPT_SET, -2);
    iasim::failCommand(0x31, iasim::ANY_OPTION, -4);
    dn_thr_st thr = {1, 2};
    EXPECT_EQ(-2, call(0x91, IA_CMD_OPT_SET, &thr));
    EXPECT_EQ((Words{20, 60}), iasim::record(0x91));
    ia_dynamic_params_attr_st r;
    memset(&r, 0, sizeof(r));
    EXPECT_EQ(-4, call(0x31, IA_CMD_OPT_GET_PARAM_RNAGE, &r));
    EXPECT_EQ(0, r.items_cnt);
    iasim::clearFailures();
    EXPECT_EQ(0, call(0x91, IA_CMD_OPT_SET, &thr));
}

TEST_F(IaSimTest, NullDataAndUnknownOptionsFail) {
    EXPECT_EQ(iasim::IASIM_ERR_NULL_DATA, call(0x22, IA_CMD_OPT_SET, nullptr));
    // A call with null data is still journalled, with its result but no words in or out.
    iasim::Call c = iasim::journal().at(0);
    EXPECT_EQ(iasim::IASIM_ERR_NULL_DATA, c.result);
    EXPECT_TRUE(c.in.empty());
    EXPECT_TRUE(c.out.empty());
    int32_t v = 5;
    EXPECT_EQ(iasim::IASIM_ERR_BAD_OPTION, call(0x22, 9, &v));
    EXPECT_EQ(5, v);
    EXPECT_EQ(50, iasim::value(0x22));
}

TEST_F(IaSimTest, ResetRestoresEverything) {
    int observed = 0;
    // The observer holds a reference to a local variable, so it must be gone before this test
    // returns; the reset below drops it, and the count staying at 1 proves that.
    iasim::setCallObserver([&observed](const iasim::Call& c) {
        ++observed;
        // Outside the simulator's lock (a read here would deadlock otherwise),
        // and after the call took effect.
        EXPECT_EQ(0x22u, c.cmd);
        EXPECT_EQ(1, iasim::value(c.cmd));
    });
    set(0x22, 1);
    EXPECT_EQ(1, observed);
    // From here on, settings of many kinds are moved off their boot values, so that anything
    // reset() misses shows up in the checks after it.
    iasim::setRange(0x22, 1, {1});
    iasim::clearRange(0x31);
    iasim::setDynamicList({0x22});
    iasim::setDayNight(1);
    iasim::setVersionText("other");
    iasim::setExecStatus(0x621, 2);
    iasim::setCheckResult(3);
    iasim::failCommand(0x921);
    iasim::setJournaling(false);

    iasim::reset();
    EXPECT_TRUE(iasim::journal().empty());
    EXPECT_EQ(50, get(0x22));
    EXPECT_EQ(50, get(0x921));
    EXPECT_EQ(0, get(IA_CMD_DN_STATE));
    EXPECT_EQ((Words{0x10, 0x31, 0x32, 0x300, 0x940}), iasim::dynamicList());
    ia_dynamic_params_attr_st r;
    EXPECT_EQ(0, call(0x31, IA_CMD_OPT_GET_PARAM_RNAGE, &r));
    EXPECT_EQ(iasim::IASIM_ERR_NO_RANGE, call(0x22, IA_CMD_OPT_GET_PARAM_RNAGE, &r));
    int32_t status = -1;
    EXPECT_EQ(0, call(0x621, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
    char ver[50] = {};
    EXPECT_EQ(0, call(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, ver));
    EXPECT_STREQ("IASIM 3.2.1 build 20261201", ver);
    EXPECT_EQ(1, observed);               // observer gone
    // Seven calls since the reset: three plain gets, two range queries (the refused one counts
    // too), the status and the version.
    EXPECT_EQ(7u, iasim::journal().size());  // journalling back on
}

TEST_F(IaSimTest, DescribeGivesOneReadableLine) {
    int32_t v = 0;
    set(0x22, 50);
    call(0x22, IA_CMD_OPT_GET, &v);
    dn_thr_st thr = {20, 60};
    call(0x91, IA_CMD_OPT_SET, &thr);
    // The get above left 50 in the word; it is cleared so that the line for 0x1234 shows 0.
    v = 0;
    call(0x1234, 9, &v);
    char ver[50] = {};
    call(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, ver);
    ia_dynamic_params_attr_st r;
    memset(&r, 0, sizeof(r));
    call(0x940, IA_CMD_OPT_GET_PARAM_RNAGE, &r);
    call(0x22, IA_CMD_OPT_GET_PARAM_RNAGE, &r);
    ia_dynamic_params_cmds_st list;
    memset(&list, 0, sizeof(list));
    call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list);
    call(0x22, IA_CMD_OPT_SET, nullptr);
    v = 20;
    call(0x31, IA_CMD_OPT_CORRECT_PARAM, &v);

    // One line per call above, in the same order. An arrow shows a word or text the call filled
    // in; a set or a failed call shows only what was sent, and a command without a known name only
    // its number.
    const char* expected[] = {
        "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0",
        "ia_ioctrl(0x22 KEY_BRIGHTNESS, get, 0 -> 50) = 0",
        "ia_ioctrl(0x91 KEY_DTN_THR, set, {20 60}) = 0",
        "ia_ioctrl(0x1234, opt 9, 0) = -6",
        "ia_ioctrl(0x9c0 IA_CMD_VERSION_INFO, get, \"\" -> \"IASIM 3.2.1 build 20261201\") = 0",
        "ia_ioctrl(0x940 KEY_WDR_MODE, range, attr -> {default 0, min 0, max 1, items 0 1}) = 0",
        "ia_ioctrl(0x22 KEY_BRIGHTNESS, range, attr) = -4",
        "ia_ioctrl(0x1010 IA_CMD_DYNAMIC_PARAMS_CMDS_GET, get, list -> {5: 0x10 0x31 0x32 0x300 0x940}) = 0",
        "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, null) = -7",
        "ia_ioctrl(0x31 KEY_MAX_SHUTTER, correct, 20 -> 18) = 0",
    };
    std::vector<iasim::Call> j = iasim::journal();
    // Must stop the test on a mismatch, since the loop runs over the journal's size and would
    // index past the expected lines.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), j.size());
    for (size_t i = 0; i < j.size(); ++i) EXPECT_EQ(expected[i], iasim::describe(j[i]));
}
