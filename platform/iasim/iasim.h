// Simulated image-algorithm library: provides ia_ioctrl on development
// machines and its control interface for tests and tools.
//
// Behaviour of ia_ioctrl:
//  - every command holds a value; option 0 (set) stores the word passed,
//    option 1 (get) returns it. Commands of the key-command map (by the
//    command id they carry, e.g. 0x55 for KEY_IRIS_SIZE, 0x9a0 for
//    KEY_SENSOR_FPS) start from realistic defaults: brightness, saturation,
//    contrast, sharpness 50; exposure mode 0; max and fixed shutter index 6;
//    max gain 50, fixed gain 20; WB mode 0, R and B gain 128; DN mode 0
//    (auto), delay 5; thresholds 20 (day to night) and 60 (night to day);
//    night from 18:00 to 06:00; IR on, strengths 50; NR on, strengths 50;
//    WDR 0, mirror 0, beaway 0; focus position 5000, zoom position 16384
//    (1x); fps 25; gamma 1; other switches and modes 0. Any other command
//    starts at 0.
//  - record commands take and give whole records: 0x91/0x92 a dn_thr_st,
//    0x95..0x98 a dn_time_st; a set of any command of such a group stores
//    every field, each field stays readable as its own command's value
//    (value(0x92) is n2d_thr), and a get of any of them gives the record.
//    0xb00 takes an ia_sensor_check_st: set stores it, get fills the result
//    word (setCheckResult, 0 by default) and keeps the request.
//    0x1010 get gives the dynamic command list (at most 16 entries),
//    0x9c0 get the 50-byte version text (NUL-terminated, at most 49
//    characters). Sets of the read-only commands 0x99, 0x670, 0x9c0 and
//    0x1010 fail with IASIM_ERR_BAD_OPTION.
//  - lens model: a set of 1 on 0x621/0x622 (zoom in/out) moves the zoom
//    position 0x620 by 256 within 16384..31424; 0x611/0x612 (focus
//    near/far) move the focus position 0x610 by 16 within 0..10000;
//    0x53/0x54 (iris up/down) move the iris position 0x52 by 1 within
//    0..100; 0x603 (focus once) focuses at 5000; 0x650 (lens reset) returns
//    to zoom 16384 and focus 5000.
//  - option 2 gives the range record of a dynamic command (type 1, default,
//    min and max of the items, the items; failure IASIM_ERR_NO_RANGE for
//    other commands); option 3 moves the value in place to the nearest
//    allowed item (the lower one on a tie; values are left alone for
//    commands without a range); option 4 gives the execution status of a
//    command (0: idle unless set with setExecStatus). Other options fail
//    with IASIM_ERR_BAD_OPTION.
//  - default dynamic list {0x10, 0x31, 0x32, 0x300, 0x940} with the ranges
//    0x10: default 0, {0..4}; 0x31 and 0x32: default 6, {1..18};
//    0x300: default 0, {0..3}; 0x940: default 0, {0, 1}.
//  - 0x99 reads the day/night state (0 day, 1 night; setDayNight), 0x670 a
//    focus statistic (highest, 100000, at focus position 5000, falling by 20
//    per step away; setValue(0x670, v) pins it to v until reset), 0x660
//    takes the PTZ run state.
//  - a set of a dynamic command to a value its range does not allow fails
//    with IASIM_ERR_OUT_OF_RANGE and leaves the value unchanged.
//  - a null data pointer fails with IASIM_ERR_NULL_DATA (journalled with no
//    words); injected failures (failCommand) return their code without any
//    effect (the journal shows the words unchanged).
//  - the journal holds, per call, the words passed in and after the call,
//    as many as the data of that command and option has: 2 for dn_thr_st,
//    4 for dn_time_st and 0xb00, 17 for the command list, 69 for the range
//    record, 13 for the version text (its 50 bytes, zero-padded to whole
//    words), 1 otherwise.
// All functions are safe to call from several threads at once; one lock
// guards the state, and the call observer runs outside it.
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
// Journalling on (the default, and after reset) or off, e.g. for benchmarks.
void setJournaling(bool on);
// Only the calls with this command (and option unless ANY_OPTION).
std::vector<Call> callsFor(uint32_t cmd, int opt = ANY_OPTION);

// Calls of cmd (with opt unless ANY_OPTION) fail with result, without
// effect; a failure set for the option wins over one for ANY_OPTION.
// clearFailure with ANY_OPTION clears every failure of cmd.
void failCommand(uint32_t cmd, int opt = ANY_OPTION, int result = IASIM_ERR_INJECTED);
void clearFailure(uint32_t cmd, int opt = ANY_OPTION);
void clearFailures();

void setValue(uint32_t cmd, int32_t value);
int32_t value(uint32_t cmd);
// The record held for a record command: {d2n_thr, n2d_thr} for 0x91/0x92,
// {d2n_hour, d2n_min, n2d_hour, n2d_min} for 0x95..0x98, the last check
// record for 0xb00 (four words); empty for other commands.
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
// The day or night (0 or 1) the simulated camera is in at this minute of
// the day, from what the library holds: the day/night mode 0x90 forces day
// (1) or night (2); in the automatic and scheduled modes it is night from
// the night-from time to the day-from time (0x95..0x98), never when the
// two are equal. The simulated scene's light follows the same times.
int nightAt(int minuteOfDay);
void setVersionText(const std::string& text);
void setExecStatus(uint32_t cmd, int32_t status);
void setCheckResult(int32_t result);

// Called after every call (outside the simulator's lock); for tracing.
void setCallObserver(std::function<void(const Call&)> observer);

// One readable line for a call: the command in hex with its KEY_ (or IA_CMD_)
// name where known, the option (set, get, range, correct, status, or
// "opt N"), the words passed in, " -> " and the words after the call when
// they differ, and the result. Records show as {w0 w1 ...} (long ones up to
// their last non-zero word), range records as {default D, min A, max B,
// items ...}, the command list as {count: cmd ...}, the version text
// quoted, a null data pointer as "null". E.g.
//   ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0
//   ia_ioctrl(0x22 KEY_BRIGHTNESS, get, 0 -> 50) = 0
//   ia_ioctrl(0x940 KEY_WDR_MODE, range, attr -> {default 0, min 0, max 1, items 0 1}) = 0
std::string describe(const Call& call);

// Whether the simulator answers this command (IaCommands.def lists them).
bool knowsCommand(uint32_t cmd);

}  // namespace iasim

#endif
