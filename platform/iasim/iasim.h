// Simulated image-algorithm library: provides ia_ioctrl on development
// machines and its control interface for tests and tools.
//
// Behaviour of ia_ioctrl:
//  - every command holds a value; option 0 (set) stores the word passed,
//    option 1 (get) returns it. Commands of the key-command map start from
//    realistic defaults; any other command starts at 0.
//  - record commands take and give whole records: 0x91/0x92 a dn_thr_st
//    (stored as the two thresholds, readable as the command's own field),
//    0x95..0x98 a dn_time_st, 0xb00 an ia_sensor_check_st (set stores the
//    request; get fills the result word), 0x1010 the dynamic command list,
//    0x9c0 the 50-byte version text.
//  - option 2 gives the range record of a dynamic command (failure code
//    IASIM_ERR_NO_RANGE for other commands); option 3 moves the value in
//    place into the command's range (nearest allowed item; values are left
//    alone for commands without a range); option 4 gives the execution
//    status of a command (0: idle unless set with setExecStatus).
//  - 0x99 reads the day/night state (0 day, 1 night), 0x670 a focus
//    statistic, 0x660 takes the PTZ run state.
//  - a set of a dynamic command to a value its range does not allow fails
//    with IASIM_ERR_OUT_OF_RANGE and leaves the value unchanged.
//  - injected failures (failCommand) return their code without any effect.
// All functions are safe to call from several threads at once.
#ifndef PLATFORM_IASIM_H
#define PLATFORM_IASIM_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace iasim {

enum {
    IASIM_ERR_INJECTED = -1,      // default code of failCommand
    IASIM_ERR_NO_RANGE = -4,
    IASIM_ERR_OUT_OF_RANGE = -5,
    IASIM_ERR_BAD_OPTION = -6,
    IASIM_ERR_NULL_DATA = -7,
};

enum { ANY_OPTION = -1 };

// One call of ia_ioctrl as seen by the simulator.
struct Call {
    uint32_t cmd;
    uint32_t opt;
    std::vector<int32_t> in;   // the words passed in (record size of cmd/opt)
    std::vector<int32_t> out;  // the words after the call
    int result;
};

// Back to defaults: values, ranges, dynamic list, day/night state, version
// text; clears the journal, failures and the call observer.
void reset();

// The journal of every call since the last reset or clearJournal.
std::vector<Call> journal();
void clearJournal();
// Only the calls with this command (and option unless ANY_OPTION).
std::vector<Call> callsFor(uint32_t cmd, int opt = ANY_OPTION);

// Calls of cmd (with opt unless ANY_OPTION) fail with result, without effect.
void failCommand(uint32_t cmd, int opt = ANY_OPTION, int result = IASIM_ERR_INJECTED);
void clearFailure(uint32_t cmd, int opt = ANY_OPTION);
void clearFailures();

void setValue(uint32_t cmd, int32_t value);
int32_t value(uint32_t cmd);
// The record last set for a record command (dn_thr_st, dn_time_st, 0xb00).
std::vector<int32_t> record(uint32_t cmd);

// Range of a dynamic command: its default and its allowed values.
void setRange(uint32_t cmd, int32_t defaultValue, const std::vector<int32_t>& items);
void clearRange(uint32_t cmd);
// The list returned by IA_CMD_DYNAMIC_PARAMS_CMDS_GET (up to 16 are returned).
void setDynamicList(const std::vector<int32_t>& cmds);
std::vector<int32_t> dynamicList();
// Reported count may be forced above the list's size (to test readers).
void setDynamicListCount(int32_t count);

void setDayNight(int state);
void setVersionText(const std::string& text);
void setExecStatus(uint32_t cmd, int32_t status);
void setCheckResult(int32_t result);

// Called after every call (outside the simulator's lock); for tracing.
void setCallObserver(std::function<void(const Call&)> observer);

// One readable line for a call, e.g. "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0".
std::string describe(const Call& call);

}  // namespace iasim

#endif
