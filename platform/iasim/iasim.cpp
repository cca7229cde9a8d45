// Simulated image-algorithm library: ia_ioctrl and its test control interface.
#include "iasim.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "ia_ioctrl.h"

namespace iasim {
namespace {

// One row of the command table: the id seen by ia_ioctrl, the text describe() prints for it, and
// the value setDefaults() stores. The table does not limit what can be set; an id missing from it
// is still stored and read back like a plain value.
struct CommandInfo {
    uint32_t cmd;
    const char* name;
    int32_t initial;  // what a freshly booted pipeline reports
};

// Built by including the list with IASIM_COMMAND defined as a row, so ids, names and initial
// values have one source. The name is turned into text by the preprocessor and therefore prints
// exactly as it is spelled in the list.
const CommandInfo kCommands[] = {
#define IASIM_COMMAND(cmd, name, initial) {cmd, #name, initial},
#include "IaCommands.def"
};

const char kDefaultVersion[] = "IASIM 3.2.1 build 20261201";
const size_t kVersionBytes = 50;
// Rounded up to whole words: (50 + 3) / 4 = 13 words, 52 bytes, which leaves two bytes past the
// text that the caller's buffer does not have.
const size_t kVersionWords = (kVersionBytes + 3) / 4;
// The journal keeps records as flat 32-bit words, so rangeText() and cmdListText() index them by
// position; a change to the field order of these structs has to be followed there.
const size_t kRangeWords = sizeof(ia_dynamic_params_attr_st) / 4;
const size_t kCmdListWords = sizeof(ia_dynamic_params_cmds_st) / 4;

// Lens model: zoom motor travel and one step of the zoom and focus motors.
const int32_t kZoomWide = 16384;
const int32_t kZoomTele = 31424;
const int32_t kZoomStep = 256;
const int32_t kFocusMin = 0;
const int32_t kFocusMax = 10000;
const int32_t kFocusStep = 16;
const int32_t kFocusBest = 5000;  // sharpest position of the simulated scene

// Values a dynamic command accepts and the default it reports. With no items, allowed() accepts
// any value and nearest() returns its input unchanged.
struct Range {
    int32_t defaultValue;
    std::vector<int32_t> items;
};

// Everything the simulation remembers, shared by ia_ioctrl and the control functions and touched
// only with g_mutex held. Missing entries have a meaning: a value or status not in its map reads
// as 0, and a command without a range is unrestricted.
struct State {
    std::map<uint32_t, int32_t> values;
    std::map<uint32_t, Range> ranges;
    std::vector<int32_t> dynamicList;
    int32_t dynamicCount;  // -1: the list's size
    std::string version;
    std::map<uint32_t, int32_t> execStatus;
    int32_t checkResult;
    std::vector<int32_t> checkRecord;
    std::map<std::pair<uint32_t, int>, int> failures;
    std::vector<Call> journal;
    bool journaling;
    std::function<void(const Call&)> observer;
};

// Not recursive: the helpers in this namespace expect it to be held already and must not call the
// public functions below, which lock it themselves.
std::mutex g_mutex;

// Puts every field back, including injected failures, the journal and the observer, so nothing set
// earlier leaks into the next use. A new field in State has to be given its value here too,
// because this also initialises the first State.
void setDefaults(State& s) {
    s.values.clear();
    for (const CommandInfo& c : kCommands) s.values[c.cmd] = c.initial;
    // Removing the table's entry is what makes focusStatistic() calculate the figure; an entry
    // under this id, even 0, counts as pinned.
    s.values.erase(IA_CMD_AF_STATISTIC);  // measured unless pinned
    s.ranges.clear();
    std::vector<int32_t> shutter;
    for (int32_t i = 1; i <= 18; ++i) shutter.push_back(i);  // no 1 s exposure
    s.ranges[0x10] = Range{0, {0, 1, 2, 3, 4}};
    // Items 1 to 18 leave out 0, so setting 0 is refused with IASIM_ERR_OUT_OF_RANGE, while the
    // correct option turns it into 1.
    s.ranges[0x31] = Range{6, shutter};
    s.ranges[0x32] = Range{6, shutter};
    s.ranges[0x300] = Range{0, {0, 1, 2, 3}};
    s.ranges[0x940] = Range{0, {0, 1}};
    s.dynamicList = {0x10, 0x31, 0x32, 0x300, 0x940};
    s.dynamicCount = -1;
    s.version = kDefaultVersion;
    s.execStatus.clear();
    s.checkResult = 0;
    s.checkRecord.assign(4, 0);
    s.failures.clear();
    s.journal.clear();
    s.journaling = true;
    s.observer = nullptr;
}

State& state() {
    // Created on first use; initialisation of a local static runs once even when several threads
    // arrive together.
    static State* s = [] {
        State* st = new State;  // never destroyed: callers may run during exit
        setDefaults(*st);
        return st;
    }();
    return *s;
}

const CommandInfo* findInfo(uint32_t cmd) {
    for (const CommandInfo& c : kCommands)
        if (c.cmd == cmd) return &c;
    return nullptr;
}

bool isThrCmd(uint32_t cmd) { return cmd == 0x91 || cmd == 0x92; }
bool isTimeCmd(uint32_t cmd) { return cmd >= 0x95 && cmd <= 0x98; }

// Words the data pointer carries for this command and option.
size_t recordWords(uint32_t cmd, uint32_t opt) {
    // Tested before the command because the option alone decides the size here: a range query on
    // 0x91 carries the full attribute record, not the two threshold words.
    if (opt == IA_CMD_OPT_GET_PARAM_RNAGE) return kRangeWords;
    // Correct, status and unknown options are taken as a single word whatever the command, so the
    // 4-word and list records below apply to set and get only.
    if (opt != IA_CMD_OPT_SET && opt != IA_CMD_OPT_GET) return 1;
    if (isThrCmd(cmd)) return 2;
    if (isTimeCmd(cmd) || cmd == IA_CMD_SENSOR_CHECK) return 4;
    if (cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET && opt == IA_CMD_OPT_GET) return kCmdListWords;
    if (cmd == IA_CMD_VERSION_INFO && opt == IA_CMD_OPT_GET) return kVersionWords;
    return 1;
}

// The data as words; the version text is 50 bytes, so its last word is
// padded with zeros instead of reading past the caller's buffer.
std::vector<int32_t> readWords(uint32_t cmd, uint32_t opt, const void* data) {
    // Used before and after the call, so the caller's buffer must hold the whole record even for a
    // get, where its content on entry is only journaled.
    size_t n = recordWords(cmd, opt);
    std::vector<int32_t> words(n, 0);
    size_t bytes = n * 4;
    if (cmd == IA_CMD_VERSION_INFO && opt == IA_CMD_OPT_GET) bytes = kVersionBytes;
    memcpy(words.data(), data, bytes);
    return words;
}

int32_t valueOf(const State& s, uint32_t cmd) {
    std::map<uint32_t, int32_t>::const_iterator it = s.values.find(cmd);
    return it == s.values.end() ? 0 : it->second;
}

// The range of a dynamic command, null for other commands.
const Range* rangeOf(const State& s, uint32_t cmd) {
    std::map<uint32_t, Range>::const_iterator it = s.ranges.find(cmd);
    return it == s.ranges.end() ? nullptr : &it->second;
}

bool allowed(const Range& r, int32_t v) {
    return r.items.empty() || std::find(r.items.begin(), r.items.end(), v) != r.items.end();
}

// Nearest allowed item; the lower one on a tie.
int32_t nearest(const Range& r, int32_t v) {
    if (r.items.empty()) return v;
    int32_t best = r.items[0];
    long long bestDist = -1;
    for (int32_t item : r.items) {
        // Widened to 64 bits because the distance between two 32-bit values can exceed 32 bits. A
        // tie goes to the lower item whatever the list order: for items 10 and 0 and value 5 both
        // distances are 5, and 0 wins.
        long long d = static_cast<long long>(item) - v;
        if (d < 0) d = -d;
        if (bestDist < 0 || d < bestDist || (d == bestDist && item < best)) {
            best = item;
            bestDist = d;
        }
    }
    return best;
}

int32_t focusStatistic(const State& s) {
    // Only setValue() can pin the statistic, since doSet() refuses this command; the pinned figure
    // then stays the same wherever the focus motor moves, until reset().
    std::map<uint32_t, int32_t>::const_iterator pinned = s.values.find(IA_CMD_AF_STATISTIC);
    if (pinned != s.values.end()) return pinned->second;
    // Sharpness measure of the simulated scene: highest at the best focus.
    long long d = static_cast<long long>(valueOf(s, 0x610)) - kFocusBest;
    if (d < 0) d = -d;
    // Falls by 20 per motor position from 100000 at 5000: position 4000 gives 100000 - 1000 * 20 =
    // 80000, and both ends of the travel, 5000 away, give 0. Positions set beyond the travel would
    // go negative and are held at 0.
    long long stat = 100000 - d * 20;
    return static_cast<int32_t>(stat < 0 ? 0 : stat);
}

// Moves a motor position by delta within its travel; a position set
// anywhere in the 32-bit range moves without overflowing.
void moveBy(State& s, uint32_t position, int32_t delta, int32_t lo, int32_t hi) {
    long long next = static_cast<long long>(valueOf(s, position)) + delta;
    // The clamp also pulls a position from outside the travel back in. The zoom travel is no whole
    // number of steps: 58 steps from 16384 reach 31232, the next stops at 31424 instead of 31488,
    // and a step back from there lands on 31168.
    s.values[position] = static_cast<int32_t>(std::clamp<long long>(next, lo, hi));
}

// Lens motors move one step per move command (value 1).
void moveLens(State& s, uint32_t cmd, int32_t v) {
    // Zero stores the command's value without moving anything. Any other value moves exactly one
    // step; its size and sign play no part, as the direction comes from the command.
    if (v == 0) return;
    switch (cmd) {
    case 0x621: moveBy(s, 0x620, kZoomStep, kZoomWide, kZoomTele); break;
    case 0x622: moveBy(s, 0x620, -kZoomStep, kZoomWide, kZoomTele); break;
    case 0x611: moveBy(s, 0x610, -kFocusStep, kFocusMin, kFocusMax); break;
    case 0x612: moveBy(s, 0x610, kFocusStep, kFocusMin, kFocusMax); break;
    case 0x53: moveBy(s, 0x52, 1, 0, 100); break;
    case 0x54: moveBy(s, 0x52, -1, 0, 100); break;
    case 0x603: s.values[0x610] = kFocusBest; break;
    // Returns both motors at once, zoom to the wide end and focus to the sharpest position.
    case 0x650:
        s.values[0x620] = kZoomWide;
        s.values[0x610] = kFocusBest;
        break;
    default: break;
    }
}

// Applies a set. Read-only commands are refused first, then the multi-word records are unpacked,
// and what remains is a single value checked against its range. A refused call leaves the state as
// it was.
int doSet(State& s, uint32_t cmd, void* data) {
    if (cmd == IA_CMD_VERSION_INFO || cmd == IA_CMD_DN_STATE || cmd == IA_CMD_AF_STATISTIC ||
        cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET)
        return IASIM_ERR_BAD_OPTION;  // read-only
    // Either id of the pair writes both thresholds, so setting one means passing the current value
    // of the other as well. The same holds for the four time commands below. These records are
    // stored without a range check.
    if (isThrCmd(cmd)) {
        const dn_thr_st* r = static_cast<const dn_thr_st*>(data);
        s.values[0x91] = static_cast<int32_t>(r->d2n_thr);
        s.values[0x92] = static_cast<int32_t>(r->n2d_thr);
        return 0;
    }
    if (isTimeCmd(cmd)) {
        const dn_time_st* r = static_cast<const dn_time_st*>(data);
        s.values[0x95] = static_cast<int32_t>(r->d2n_hour);
        s.values[0x96] = static_cast<int32_t>(r->d2n_min);
        s.values[0x97] = static_cast<int32_t>(r->n2d_hour);
        s.values[0x98] = static_cast<int32_t>(r->n2d_min);
        return 0;
    }
    if (cmd == IA_CMD_SENSOR_CHECK) {
        const int32_t* w = static_cast<const int32_t*>(data);
        s.checkRecord.assign(w, w + 4);
        return 0;
    }
    int32_t v = *static_cast<const int32_t*>(data);
    const Range* r = rangeOf(s, cmd);
    if (r != nullptr && !allowed(*r, v)) return IASIM_ERR_OUT_OF_RANGE;
    // Stored before the motor moves. The move commands keep their own last value under their id,
    // while the position they change lives under another id (0x621 changes 0x620).
    s.values[cmd] = v;
    moveLens(s, cmd, v);
    return 0;
}

// Fills the caller's record from the state. The fields are read one by one from the same ids
// doSet() writes, so a value put in with setValue() on a single id shows up in the record too.
int doGet(State& s, uint32_t cmd, void* data) {
    if (isThrCmd(cmd)) {
        dn_thr_st* r = static_cast<dn_thr_st*>(data);
        r->d2n_thr = static_cast<uint32_t>(valueOf(s, 0x91));
        r->n2d_thr = static_cast<uint32_t>(valueOf(s, 0x92));
        return 0;
    }
    if (isTimeCmd(cmd)) {
        dn_time_st* r = static_cast<dn_time_st*>(data);
        r->d2n_hour = static_cast<uint32_t>(valueOf(s, 0x95));
        r->d2n_min = static_cast<uint32_t>(valueOf(s, 0x96));
        r->n2d_hour = static_cast<uint32_t>(valueOf(s, 0x97));
        r->n2d_min = static_cast<uint32_t>(valueOf(s, 0x98));
        return 0;
    }
    if (cmd == IA_CMD_SENSOR_CHECK) {
        ia_sensor_check_st* r = static_cast<ia_sensor_check_st*>(data);
        r->result = s.checkResult;
        // A get leaves a trace: the three arguments passed in and the result handed out become the
        // record that record() returns, replacing what an earlier set stored.
        s.checkRecord.assign(r->arg, r->arg + 3);
        s.checkRecord.push_back(r->result);
        return 0;
    }
    if (cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
        ia_dynamic_params_cmds_st* r = static_cast<ia_dynamic_params_cmds_st*>(data);
        size_t n = std::min<size_t>(s.dynamicList.size(), IA_DYNAMIC_CMDS_MAX);
        for (size_t i = 0; i < n; ++i) r->cmd_list[i] = s.dynamicList[i];
        // The count may be overridden to disagree with the entries: with five commands listed and
        // a count of 100, five slots are written and 100 is reported. Slots past the copied
        // entries keep what the caller had in them.
        r->cmd_cnt = s.dynamicCount >= 0 ? s.dynamicCount : static_cast<int32_t>(n);
        return 0;
    }
    if (cmd == IA_CMD_VERSION_INFO) {
        char* text = static_cast<char*>(data);
        // One byte is held back for the terminator, so a text longer than 49 characters is cut
        // there; the rest of the 50 bytes is zeroed.
        size_t n = std::min(s.version.size(), kVersionBytes - 1);
        memcpy(text, s.version.data(), n);
        memset(text + n, 0, kVersionBytes - n);
        return 0;
    }
    int32_t* v = static_cast<int32_t*>(data);
    *v = cmd == IA_CMD_AF_STATISTIC ? focusStatistic(s) : valueOf(s, cmd);
    return 0;
}

int doRange(State& s, uint32_t cmd, void* data) {
    const Range* range = rangeOf(s, cmd);
    if (range == nullptr) return IASIM_ERR_NO_RANGE;
    const Range& r = *range;
    ia_dynamic_params_attr_st* a = static_cast<ia_dynamic_params_attr_st*>(data);
    size_t n = std::min<size_t>(r.items.size(), IA_DYNAMIC_ITEMS_MAX);
    a->type = 1;  // list of allowed values
    a->default_val = r.defaultValue;
    // An empty list has no smallest or largest element to dereference, so the default stands in
    // for both limits.
    a->min_val = r.items.empty() ? r.defaultValue : *std::min_element(r.items.begin(), r.items.end());
    a->max_val = r.items.empty() ? r.defaultValue : *std::max_element(r.items.begin(), r.items.end());
    a->items_cnt = static_cast<int32_t>(n);
    // Unused slots are written as 0, so nothing of the caller's earlier content remains in the
    // item array.
    for (size_t i = 0; i < IA_DYNAMIC_ITEMS_MAX; ++i) a->item[i] = i < n ? r.items[i] : 0;
    return 0;
}

int dispatch(State& s, uint32_t cmd, uint32_t opt, void* data) {
    switch (opt) {
    case IA_CMD_OPT_SET: return doSet(s, cmd, data);
    case IA_CMD_OPT_GET: return doGet(s, cmd, data);
    case IA_CMD_OPT_GET_PARAM_RNAGE: return doRange(s, cmd, data);
    case IA_CMD_OPT_CORRECT_PARAM: {
        // A command without a range succeeds with its value untouched, unlike the range query,
        // which reports IASIM_ERR_NO_RANGE for it. Correcting changes only the caller's word; the
        // stored value stays.
        const Range* r = rangeOf(s, cmd);
        if (r != nullptr) {
            int32_t* v = static_cast<int32_t*>(data);
            *v = nearest(*r, *v);
        }
        return 0;
    }
    case IA_CMD_OPT_GET_EXEC_STATUS: {
        std::map<uint32_t, int32_t>::const_iterator it = s.execStatus.find(cmd);
        *static_cast<int32_t*>(data) = it == s.execStatus.end() ? 0 : it->second;
        return 0;
    }
    default: return IASIM_ERR_BAD_OPTION;
    }
}

// The code of a failure injected for this call, null when none.
const int* injectedFailure(const State& s, uint32_t cmd, uint32_t opt) {
    // An entry for the exact option wins over one for ANY_OPTION. Returning a pointer keeps an
    // injected result of 0 distinct from no injection at all.
    std::map<std::pair<uint32_t, int>, int>::const_iterator it =
        s.failures.find(std::make_pair(cmd, static_cast<int>(opt)));
    if (it == s.failures.end()) it = s.failures.find(std::make_pair(cmd, static_cast<int>(ANY_OPTION)));
    return it == s.failures.end() ? nullptr : &it->second;
}

const char* optionName(uint32_t opt) {
    switch (opt) {
    case IA_CMD_OPT_SET: return "set";
    case IA_CMD_OPT_GET: return "get";
    case IA_CMD_OPT_GET_PARAM_RNAGE: return "range";
    case IA_CMD_OPT_CORRECT_PARAM: return "correct";
    case IA_CMD_OPT_GET_EXEC_STATUS: return "status";
    default: return nullptr;
    }
}

std::string wordsText(const std::vector<int32_t>& w) {
    // ia_ioctrl leaves the words empty only when it was given a null data pointer.
    if (w.empty()) return "null";
    if (w.size() == 1) return std::to_string(w[0]);
    // Long records: leading words up to the last non-zero one.
    size_t n = w.size();
    bool cut = false;
    if (n > 4) {
        size_t last = 0;
        // Finds the length without trailing zeros, keeping zeros in between: {1 0 3 0 0 0} becomes
        // {1 0 3 ...}, and six zeros become {...}. Records of up to four words are printed whole.
        for (size_t i = 0; i < n; ++i)
            if (w[i] != 0) last = i + 1;
        cut = last < n;
        n = last;
    }
    std::string t = "{";
    for (size_t i = 0; i < n; ++i) {
        if (i) t += " ";
        t += std::to_string(w[i]);
    }
    if (cut) t += n ? " ..." : "...";
    return t + "}";
}

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof(b), "0x%x", static_cast<unsigned>(v));
    return b;
}

// {default D, min A, max B, items ...} of a range record.
std::string rangeText(const std::vector<int32_t>& w) {
    if (w.size() < kRangeWords) return wordsText(w);
    std::string t = "{default " + std::to_string(w[1]) + ", min " + std::to_string(w[2]) + ", max " +
                    std::to_string(w[3]) + ", items";
    // The count comes from the caller's buffer, which dispatch() has not filled if a result of 0
    // was injected, so it is limited to the array before it is used as an index.
    int32_t n = std::max(0, std::min<int32_t>(w[4], IA_DYNAMIC_ITEMS_MAX));
    for (int32_t i = 0; i < n; ++i) t += " " + std::to_string(w[5 + i]);
    return t + "}";
}

// {count: cmd ...} of a dynamic command list.
std::string cmdListText(const std::vector<int32_t>& w) {
    if (w.size() < kCmdListWords) return wordsText(w);
    std::string t = "{" + std::to_string(w[0]) + ":";
    // The printed count is the raw one, while the loop stays within the array, so an overridden
    // count of any size can be shown.
    int32_t n = std::max(0, std::min<int32_t>(w[0], IA_DYNAMIC_CMDS_MAX));
    for (int32_t i = 0; i < n; ++i) t += " " + hex(static_cast<uint32_t>(w[1 + i]));
    return t + "}";
}

std::string versionText(const std::vector<int32_t>& w) {
    // The text is taken as bytes and ends at the first zero; going through c_str() drops the
    // padding that follows it.
    std::string bytes(reinterpret_cast<const char*>(w.data()), w.size() * 4);
    return "\"" + std::string(bytes.c_str()) + "\"";
}

}  // namespace

void reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    setDefaults(state());
}

std::vector<Call> journal() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Handed out as a copy, so the caller can walk it after the lock is released while other
    // threads go on adding calls.
    return state().journal;
}

void clearJournal() {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().journal.clear();
}

std::vector<Call> callsFor(uint32_t cmd, int opt) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Call> calls;
    for (const Call& c : state().journal)
        if (c.cmd == cmd && (opt == ANY_OPTION || static_cast<int>(c.opt) == opt)) calls.push_back(c);
    return calls;
}

// Switching off keeps the calls already recorded, and the observer is still told of new ones.
void setJournaling(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().journaling = on;
}

// Takes effect from the next matching call and lasts until cleared; a second injection for the
// same command and option replaces the first.
void failCommand(uint32_t cmd, int opt, int result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().failures[std::make_pair(cmd, opt)] = result;
}

void clearFailure(uint32_t cmd, int opt) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::map<std::pair<uint32_t, int>, int>& f = state().failures;
    for (std::map<std::pair<uint32_t, int>, int>::iterator it = f.begin(); it != f.end();) {
        // Clearing one option leaves an ANY_OPTION entry in place, which then still applies to
        // that option; clearing with ANY_OPTION removes every entry of the command.
        if (it->first.first == cmd && (opt == ANY_OPTION || it->first.second == opt))
            it = f.erase(it);
        else
            ++it;
    }
}

void clearFailures() {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().failures.clear();
}

void setValue(uint32_t cmd, int32_t v) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Written straight into the state: no range check, no read-only refusal and no motor movement,
    // so values that a set would reject can be put here.
    state().values[cmd] = v;
}

int32_t value(uint32_t cmd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const State& s = state();
    if (cmd == IA_CMD_AF_STATISTIC) return focusStatistic(s);
    return valueOf(s, cmd);
}

// The stored words of a multi-word command in the order of its record; empty for single-value
// commands, which value() serves.
std::vector<int32_t> record(uint32_t cmd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const State& s = state();
    if (isThrCmd(cmd)) return {valueOf(s, 0x91), valueOf(s, 0x92)};
    if (isTimeCmd(cmd)) return {valueOf(s, 0x95), valueOf(s, 0x96), valueOf(s, 0x97), valueOf(s, 0x98)};
    if (cmd == IA_CMD_SENSOR_CHECK) return s.checkRecord;
    return {};
}

void setRange(uint32_t cmd, int32_t defaultValue, const std::vector<int32_t>& items) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Affects only the check and the range query. The list of dynamic commands is separate and has
    // to be changed with setDynamicList(), and a value already stored is not rechecked.
    state().ranges[cmd] = Range{defaultValue, items};
}

void clearRange(uint32_t cmd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().ranges.erase(cmd);
}

void setDynamicList(const std::vector<int32_t>& cmds) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().dynamicList = cmds;
    // Drops an earlier count override, so setDynamicListCount() has to come after this call to
    // have an effect.
    state().dynamicCount = -1;
}

std::vector<int32_t> dynamicList() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return state().dynamicList;
}

void setDynamicListCount(int32_t count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().dynamicCount = count;
}

void setDayNight(int dn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().values[IA_CMD_DN_STATE] = dn;
}

// Works out night (1) or day (0) from the mode and the switching times without storing it; what
// IA_CMD_DN_STATE reports is set by setDayNight().
int nightAt(int minuteOfDay) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const State& s = state();
    int32_t mode = valueOf(s, 0x90);
    if (mode == 1) return 0;
    if (mode == 2) return 1;
    long long toNight = valueOf(s, 0x95) * 60LL + valueOf(s, 0x96);
    long long toDay = valueOf(s, 0x97) * 60LL + valueOf(s, 0x98);
    // Equal times leave no night interval, so it stays day.
    if (toNight == toDay) return 0;
    if (toNight < toDay) return minuteOfDay >= toNight && minuteOfDay < toDay ? 1 : 0;
    // The night runs over midnight. With 18:00 (1080) to 06:00 (360), minutes 1200 and 300 are
    // night and 720 is day. The start minute belongs to the night and the end minute to the day.
    return minuteOfDay >= toNight || minuteOfDay < toDay ? 1 : 0;
}

void setVersionText(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().version = text;
}

void setExecStatus(uint32_t cmd, int32_t status) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().execStatus[cmd] = status;
}

void setCheckResult(int32_t result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().checkResult = result;
}

void setCallObserver(std::function<void(const Call&)> observer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    state().observer = std::move(observer);
}

// Needs no lock, as the table is constant.
bool knowsCommand(uint32_t cmd) { return findInfo(cmd) != nullptr; }

// Formats a finished call on one line from the Call alone, without touching the state, so it can
// be used in an observer or on a journal copy.
std::string describe(const Call& call) {
    std::string t = "ia_ioctrl(" + hex(call.cmd);
    const CommandInfo* info = findInfo(call.cmd);
    if (info) {
        t += " ";
        t += info->name;
    }
    t += ", ";
    const char* opt = optionName(call.opt);
    // The temporary string lives until the end of this statement, long enough for the append to
    // copy its characters.
    t += opt ? opt : ("opt " + std::to_string(call.opt)).c_str();
    t += ", ";
    std::string in, out;
    if (call.cmd == IA_CMD_VERSION_INFO && call.opt == IA_CMD_OPT_GET) {
        in = versionText(call.in);
        out = versionText(call.out);
    } else if (call.opt == IA_CMD_OPT_GET_PARAM_RNAGE && !call.in.empty()) {
        in = "attr";
        // Only a successful query has a record worth spelling out; otherwise both texts are equal
        // and the arrow is left out below.
        out = call.result == 0 ? rangeText(call.out) : in;
    } else if (call.cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET && call.opt == IA_CMD_OPT_GET && !call.in.empty()) {
        in = "list";
        out = call.result == 0 ? cmdListText(call.out) : in;
    } else {
        in = wordsText(call.in);
        out = wordsText(call.out);
    }
    t += in;
    // The data appears a second time only when its text changed, so a get that turns 7 into 2
    // reads 7 -> 2 and a plain set shows one value.
    if (out != in) t += " -> " + out;
    t += ") = " + std::to_string(call.result);
    return t;
}

}  // namespace iasim

extern "C" int ia_ioctrl(ia_cmd_e cmd, uint32_t opt, void* data) {
    using namespace iasim;
    Call call;
    call.cmd = cmd;
    call.opt = opt;
    std::function<void(const Call&)> observer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State& s = state();
        if (data == nullptr) {
            call.result = IASIM_ERR_NULL_DATA;
        } else {
            // Captured before dispatch, which may overwrite the same buffer.
            call.in = readWords(cmd, opt, data);
            const int* injected = injectedFailure(s, cmd, opt);
            // An injected result replaces the whole operation: neither the state nor the caller's
            // data changes, so the output words equal the input words.
            call.result = injected ? *injected : dispatch(s, cmd, opt, data);
            call.out = readWords(cmd, opt, data);
        }
        if (s.journaling) s.journal.push_back(call);
        // Copied under the lock, because another thread may replace or reset the observer before
        // it is called.
        observer = s.observer;
    }
    // Called after the lock is released, so the observer may use the control functions or
    // ia_ioctrl itself without deadlocking. Calls from several threads can therefore reach it at
    // the same time or out of journal order.
    if (observer) observer(call);
    return call.result;
}
