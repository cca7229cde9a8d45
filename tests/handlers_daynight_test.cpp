// Day/night threshold and schedule handlers: the records the library
// receives are built from the value being applied and the stored partners.
#include "ControllerFixture.h"

namespace {

// Tests compare events() as a whole list, so a call too many, a missing one or a changed order
// fails them just as a wrong word does.
class DayNightHandlerTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        recordEvents();
        // The seeds give the records {20, 50} and {18, 0, 6, 0}. They must stay different from the
        // values the tests apply, or a stale word would look like a new one.
        useTable({{KEY_DN_MODE, 0},
                  {KEY_DTN_THR, 20},
                  {KEY_NTD_THR, 50},
                  {KEY_DTN_H, 18},
                  {KEY_DTN_M, 0},
                  {KEY_NTD_H, 6},
                  {KEY_NTD_M, 0}});
    }
    // Record words as the simulator last stored them for a command.
    std::vector<int32_t> record(u32 cmd) { return iasim::record(cmd); }
};

// vecRecord serves twice: as the words sent to the library and as the words the simulator holds
// afterwards. Threshold records are ordered KEY_DTN_THR, KEY_NTD_THR; schedule records KEY_DTN_H,
// KEY_DTN_M, KEY_NTD_H, KEY_NTD_M.
struct RecordCase {
    const char* name;
    u32 nKey;
    int32_t nValue;
    std::vector<int32_t> vecRecord;
};

// Each row changes one word and leaves the rest at the seeds: KEY_DTN_M set to 30 turns {18, 0, 6,
// 0} into {18, 30, 6, 0}.
const RecordCase kRecordCases[] = {
    {"NtdThr", KEY_NTD_THR, 60, {20, 60}},
    {"DtnThr", KEY_DTN_THR, 25, {25, 50}},
    {"DtnH", KEY_DTN_H, 19, {19, 0, 6, 0}},
    {"DtnM", KEY_DTN_M, 30, {18, 30, 6, 0}},
    {"NtdH", KEY_NTD_H, 7, {18, 0, 7, 0}},
    {"NtdM", KEY_NTD_M, 45, {18, 0, 6, 45}},
};

class DayNightRecordTest : public DayNightHandlerTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DayNightRecordTest, RecordHoldsNewValueAndStoredPartners) {
    const RecordCase& tc = GetParam();
    EXPECT_EQ(0, c.setParameter(tc.nKey, tc.nValue, true));
    // An IA entry without a third argument means the library accepted the call; a refused call
    // carries its error code there.
    EXPECT_EQ(events(), (Events{IA(tc.nKey, tc.vecRecord)}));
    EXPECT_EQ(tc.vecRecord, record(tc.nKey));
    EXPECT_EQ(tc.nValue, value(0, tc.nKey));
    EXPECT_TRUE(video.notifications().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DayNightRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Each accepted value is stored before the next call builds its record. KEY_DTN_M 30 therefore
// shows up in the KEY_NTD_H record {18, 30, 5, 0}, and the hour 5 from that call in the next one,
// {18, 31, 5, 0}.
TEST_F(DayNightHandlerTest, PartnersAreReadAfreshOnEveryCall) {
    EXPECT_EQ(0, c.setParameter(KEY_DTN_M, 30, true));
    EXPECT_EQ(0, c.setParameter(KEY_NTD_H, 5, true));
    EXPECT_EQ(0, c.setParameter(KEY_DTN_M, 31, true));
    EXPECT_EQ(0, c.setParameter(KEY_NTD_THR, 61, true));
    EXPECT_EQ(0, c.setParameter(KEY_DTN_THR, 21, true));
    EXPECT_EQ(events(), (Events{IA(KEY_DTN_M, {18, 30, 6, 0}), IA(KEY_NTD_H, {18, 30, 5, 0}),
                                IA(KEY_DTN_M, {18, 31, 5, 0}), IA(KEY_NTD_THR, {20, 61}),
                                IA(KEY_DTN_THR, {21, 61})}));
}

TEST_F(DayNightHandlerTest, RecordsOfAWholeTableFollowItsOrder) {
    std::vector<KeyVal> vec = {{KEY_DTN_THR, 30}, {KEY_NTD_THR, 70}, {KEY_DTN_H, 17}, {KEY_NTD_M, 15}};
    EXPECT_EQ(0, c.setParameters(vec.data(), static_cast<u32>(vec.size()), true));
    // Entries are applied and stored one at a time. The first record still carries the old partner
    // 50, {30, 50}; the second sees the 30 just stored and sends {30, 70}.
    EXPECT_EQ(events(), (Events{IA(KEY_DTN_THR, {30, 50}), IA(KEY_NTD_THR, {30, 70}),
                                IA(KEY_DTN_H, {17, 0, 6, 0}), IA(KEY_NTD_M, {17, 0, 6, 15})}));
}

// During a switch the scheme being applied supplies the partners.
TEST_F(DayNightHandlerTest, SchemeSwitchUsesTheNewSchemesPartners) {
    // The whole row of scheme 1 is filled before the switch begins, so even the first record, {30,
    // 80}, holds a partner whose own key has not been applied yet. Outside a switch the same first
    // step would send the old partner.
    setValues(1, {{KEY_DTN_THR, 30}, {KEY_NTD_THR, 80}, {KEY_DTN_H, 20},
                  {KEY_DTN_M, 15}, {KEY_NTD_H, 5}, {KEY_NTD_M, 45}});
    beginSwitch(0, 1);
    std::vector<KeyVal> vec = row(1);
    EXPECT_EQ(0, c.setParameters(vec.data(), static_cast<u32>(vec.size()), true));
    // KEY_NTD_H and KEY_NTD_M differ from scheme 0 too; KEY_DN_MODE does not.
    EXPECT_EQ(events(), (Events{IA(KEY_DTN_THR, {30, 80}), IA(KEY_NTD_THR, {30, 80}),
                                IA(KEY_DTN_H, {20, 15, 5, 45}), IA(KEY_DTN_M, {20, 15, 5, 45}),
                                IA(KEY_NTD_H, {20, 15, 5, 45}), IA(KEY_NTD_M, {20, 15, 5, 45})}));
}

TEST_F(DayNightHandlerTest, RefusedRecordFailsTheKey) {
    iasim::failCommand(KEY_NTD_THR);
    // A different code from the default -1 shows that the library's code reaches the journal only:
    // setParameter returns the negated key in both cases.
    iasim::failCommand(KEY_DTN_M, iasim::ANY_OPTION, -2);
    EXPECT_EQ(-static_cast<int>(KEY_NTD_THR), c.setParameter(KEY_NTD_THR, 60, true));
    EXPECT_EQ(-static_cast<int>(KEY_DTN_M), c.setParameter(KEY_DTN_M, 30, true));
    EXPECT_EQ(events(), (Events{IA(KEY_NTD_THR, {20, 60}, -1), IA(KEY_DTN_M, {18, 30, 6, 0}, -2)}));
    // A refused key must not reach the table, or later records would carry a partner the library
    // never accepted.
    EXPECT_EQ(50, value(0, KEY_NTD_THR));
    EXPECT_EQ(0, value(0, KEY_DTN_M));
}

// While the last stored parameters are re-applied, a refused threshold
// record still counts as applied; a refused schedule record does not.
TEST_F(DayNightHandlerTest, ResetToLastKeepsRefusedThreshold) {
    A::setFlags(c, reset_last_flag);
    iasim::failCommand(KEY_DTN_THR);
    iasim::failCommand(KEY_NTD_H);
    // Returns 0 and stores 25 although the library answered -1; the schedule key below fails in
    // the usual way and keeps 6.
    EXPECT_EQ(0, c.setParameter(KEY_DTN_THR, 25, true));
    EXPECT_EQ(-static_cast<int>(KEY_NTD_H), c.setParameter(KEY_NTD_H, 7, true));
    EXPECT_EQ(events(), (Events{IA(KEY_DTN_THR, {25, 50}, -1), IA(KEY_NTD_H, {18, 0, 7, 0}, -1)}));
    EXPECT_EQ(25, value(0, KEY_DTN_THR));
    EXPECT_EQ(6, value(0, KEY_NTD_H));

    // The injected failure is still active, so clearing the flag is the only change: the same key
    // now fails, and 26 is not stored over 25.
    A::setFlags(c, 0);
    EXPECT_EQ(-static_cast<int>(KEY_DTN_THR), c.setParameter(KEY_DTN_THR, 26, true));
    EXPECT_EQ(25, value(0, KEY_DTN_THR));
}

// A partner the scheme lacks, or a scheme index out of range, is sent as 0.
TEST_F(DayNightHandlerTest, MissingPartnersAreZero) {
    useTable({{KEY_DTN_THR, 20}, {KEY_DTN_M, 10}, {KEY_NTD_M, 40}});
    EXPECT_EQ(0, c.setParameter(KEY_DTN_THR, 25, true));
    EXPECT_EQ(0, c.setParameter(KEY_NTD_THR, 65, true));  // not in the table: applied, not recorded
    EXPECT_EQ(0, c.setParameter(KEY_DTN_H, 19, true));
    // KEY_NTD_THR is missing, so the first record ends in 0. In the last one only KEY_NTD_H is
    // missing: {19, 10, 0, 40} keeps the stored minutes 10 and 40 around the zero.
    EXPECT_EQ(events(), (Events{IA(KEY_DTN_THR, {25, 0}), IA(KEY_NTD_THR, {25, 65}), IA(KEY_DTN_H, {19, 10, 0, 40})}));
}

struct SchemeIndexCase {
    const char* name;
    int nCurScheme;
};

class DayNightSchemeIndexTest : public DayNightHandlerTest, public ::testing::WithParamInterface<SchemeIndexCase> {};

// The rows hold 20, 18 and 6, yet none of them appears in the records: with no row for the index
// the partners become 0, and the call still succeeds.
TEST_P(DayNightSchemeIndexTest, NoRowGivesZeroPartners) {
    A::setCurScheme(c, GetParam().nCurScheme);
    EXPECT_EQ(0, c.setParameter(KEY_NTD_THR, 60, true));
    EXPECT_EQ(0, c.setParameter(KEY_NTD_M, 30, true));
    EXPECT_EQ(events(), (Events{IA(KEY_NTD_THR, {0, 60}), IA(KEY_NTD_M, {0, 0, 0, 30})}));
}

// Index 2 is the factory row, so 3 is the first index past it and -1 the one below the first
// scheme.
INSTANTIATE_TEST_SUITE_P(Cases, DayNightSchemeIndexTest,
                         ::testing::Values(SchemeIndexCase{"None", -1}, SchemeIndexCase{"BeyondFactoryRow", 3}),
                         [](const ::testing::TestParamInfo<SchemeIndexCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DayNightHandlerTest, FactoryRowSuppliesPartnersWithoutRecording) {
    A::setCurScheme(c, 2);  // nSchemeSum: the factory row
    EXPECT_EQ(0, c.setParameter(KEY_NTD_THR, 60, true));
    EXPECT_EQ(events(), (Events{IA(KEY_NTD_THR, {20, 60})}));
    // The factory row can be read for partners but is not written: 60 went to the library while
    // the row keeps 50.
    EXPECT_EQ(50, value(2, KEY_NTD_THR));
}

TEST_F(DayNightHandlerTest, TracesShowTheRecords) {
    setDebugSign("6\n");
    // Both calls print into one capture, so the checks search for each trace instead of comparing
    // the whole output. The traces show the value being applied, 60, not the stored 50.
    std::string strOut = captureStdout([&] {
        EXPECT_EQ(0, c.setParameter(KEY_NTD_THR, 60, true));
        EXPECT_EQ(0, c.setParameter(KEY_DTN_M, 30, true));
    });
    // Plain traces: the message alone between the colour codes.
    EXPECT_NE(std::string::npos,
              strOut.find("\033[0m\033[0mm_nCurScheme(0) dn_thr_st.d2n_thr(20) dn_thr_st.n2d_thr(60)\n\033[0m"))
        << strOut;
    // The schedule message ends with a space before its newline, which the threshold message does
    // not have.
    EXPECT_NE(std::string::npos,
              strOut.find("\033[0m\033[0mm_nCurScheme(0) dn_time_st.d2n_hour(18) dn_time_st.d2n_min(30) "
                          "dn_time_st.n2d_hour(6) dn_time_st.n2d_min(0) \n\033[0m"))
        << strOut;
}

}  // namespace
