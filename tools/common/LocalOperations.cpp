/*
 * Carries out the operations in this process through the controller that the host supplies, and
 * verifies results itself where the controller's return value says too little. Values are checked
 * against the controls of the UI style before the first is sent, then sent one by one and looked
 * up in the table in memory. After a flush or a reset the scheme files on disk are read back and
 * compared. Schemes count from 0, and the number equal to schemeSum() stands for the factory
 * table, which flush and restoreLast report with a flag of its own.
 */
#include "LocalOperations.h"

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>

#include "KeyNames.h"
#include "Numbers.h"
#include "SchemeDefaults.h"
#include "SysConfig.h"

namespace sensorops {

SystemFacts readSystemFacts() {
    SystemFacts facts;
    facts.schemeSum = static_cast<int>(g_stSysConf.nSchemeSum);
    facts.deviceType = g_stSysConf.nDeviceType;
    facts.licencePlate = licencePlateMode(facts.deviceType, g_stSysConf.moduleConfig.szDetail);
    return facts;
}

// The check field stays None when the value may be sent. The key and value are filled in either
// way so that a message can name them, while allowed is set only for a value that its control
// refuses.
ValueRefusal checkValue(const std::vector<Control>& controls, u32 key, int32_t value) {
    ValueRefusal r;
    r.key = key;
    r.value = value;
    const Control* control = findControl(controls, key);
    if (control == nullptr) {
        // A key of the map outside the style is sent as it is (a one-shot
        // command, a value the table does not hold).
        u32 parsed = 0;
        std::string error;
        // parseKey serves as the test for membership of the key map, with the key passed as
        // decimal text. Only an unlisted key is refused on this path; the value is not looked at.
        if (!parseKey(std::to_string(key), parsed, error)) r.check = ValueCheck::UnknownKey;
        return r;
    }
    if (valueAllowed(*control, value)) return r;
    r.check = control->type == ControlType::Integer ? ValueCheck::OutOfRange : ValueCheck::NotAChoice;
    r.allowed = allowedText(*control);
    return r;
}

namespace {

// The lock that the library's writers of the scheme folder take (flock
// on the folder), held to read a file whole while no writer replaces it.
class FolderReadLock {
public:
    explicit FolderReadLock(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // flock blocks until no writer holds the folder. A signal can end the wait early with
        // EINTR, and then it starts again. If the folder cannot be opened or flock fails
        // otherwise, the object holds no lock and the reads go ahead without it.
        while (m_fd >= 0 && flock(m_fd, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ~FolderReadLock() {
        // Closing the descriptor releases the lock too. O_CLOEXEC matters for this: a program
        // started meanwhile would otherwise inherit the descriptor and keep the lock alive.
        if (m_fd >= 0) close(m_fd);
    }
    FolderReadLock(const FolderReadLock&) = delete;
    FolderReadLock& operator=(const FolderReadLock&) = delete;

private:
    int m_fd;
};

// The folder of the scheme files (host path).
std::string schemeFolderPath() {
    // The scheme files are taken to share one folder, so the path of scheme 0 stands for them all.
    std::string file = schemeFilePath(0);
    return file.substr(0, file.rfind('/'));
}

// A sound scheme file of the table's keys, whatever its values.
bool sameRecordKeys(const std::string& bytes, const std::vector<KeyVal>& table) {
    std::vector<KeyVal> records;
    std::string why;
    return readSchemeRecords(bytes, table, records, why);
}

// A file's identity, to tell whether it was replaced.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {0, 0};
};

// A file that stat cannot reach gives the default stamp, with exists false.
FileStamp stampOf(const std::string& path) {
    FileStamp s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtime = st.st_mtim;
    return s;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    // The inode alone would not do: a rewrite in place keeps it, and a freed number can be given
    // to the next file. The modification time, down to the nanosecond, covers both cases. Two
    // absent files compare as the same.
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// Why a file cannot be written, as the system says it ("" when it can).
std::string writeFault(const std::string& path) {
    // Without O_CREAT and O_TRUNC the probe leaves the file's contents alone, and a missing file
    // is reported as missing instead of being created.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return strerror(errno);
    close(fd);
    return "";
}

std::string writeCause(const std::string& path) {
    // The probe comes after the failure, so it may find the file writable; a general phrase then
    // stands in for the cause.
    std::string cause = writeFault(path);
    return cause.empty() ? std::string("the write failed") : cause;
}

// The keys of the factory table, in its order, with their values.
std::vector<KeyVal> factoryTable(ControllerHost& host) {
    std::vector<KeyVal> table;
    DeviceCatalog catalog;
    std::string error;
    // An unreadable style gives an empty table. Callers must take that as "the keys are unknown",
    // not as a table without keys.
    if (!host.readCatalog(catalog, error)) return table;
    for (const Control& c : catalog.controls) {
        u32 value = 0;
        // Row schemeSum of the cache is the factory table. Controls without an entry there are
        // left out, so the result holds table keys only. The cache is unsigned, and the cast
        // brings negative values back: 0xFFFFFFFF becomes -1.
        if (host.controller().getKeyValFromCache(static_cast<u32>(host.facts().schemeSum), c.key, value) != -1)
            table.push_back(KeyVal{c.key, static_cast<int32_t>(value)});
    }
    return table;
}

// Counts the pairs in the controller's parameter text; text that cannot be parsed counts as 0.
size_t parameterCount(ISensorController& ctl) {
    std::string text;
    ctl.getAllParameters(text);
    std::vector<Pair> pairs;
    return parsePairText(text, pairs) ? pairs.size() : 0;
}

// Reads only what the axis covers and marks each part it could read. For Neither it reads nothing
// and succeeds. For Both, a focus that cannot be read makes a refusal although the zoom part is
// already filled in.
Outcome readLens(ISensorController& ctl, Axis axis, Lens& out) {
    if (axis == Axis::Zoom || axis == Axis::Both) {
        if (!ctl.getZoomValue(out.zoom, out.ratio))
            return Outcome::refusal(Fault::Failed, "the zoom position cannot be read");
        out.zoomKnown = true;
    }
    if (axis == Axis::Focus || axis == Axis::Both) {
        if (!ctl.getFocusValue(out.focus)) return Outcome::refusal(Fault::Failed, "the focus position cannot be read");
        out.focusKnown = true;
        // An unreadable focus mode is no failure: only its own flag stays false.
        out.focusModeKnown = ctl.getFocusMode(out.focusMode);
    }
    return Outcome();
}

// A step runs through its method pointer or, where that is null, by sending the key. The axis
// decides which positions lensStep reads back afterwards.
struct LensStepCall {
    const char* name;
    bool (ISensorController::*step)();
    u32 key;    // the one-shot commands without a call of their own
    Axis axis;  // what the step moves
};

const LensStepCall kStepCalls[] = {
    {"zoom-in", &ISensorController::zoomIn, 0, Axis::Zoom},
    {"zoom-out", &ISensorController::zoomOut, 0, Axis::Zoom},
    {"focus-near", &ISensorController::focusNear, 0, Axis::Focus},
    {"focus-far", &ISensorController::focusFar, 0, Axis::Focus},
    {"iris-up", &ISensorController::irisUp, 0, Axis::Neither},
    {"iris-down", &ISensorController::irisDown, 0, Axis::Neither},
    {"focus-once", nullptr, 0x603, Axis::Focus},
    {"lens-reset", nullptr, KEY_LENS_RESET, Axis::Both},
};

}  // namespace

// lensStep looks steps up in kStepCalls and uses this list for its error text, so a step added to
// one must be added to the other.
const char* const kLensSteps[] = {"zoom-in", "zoom-out",  "focus-near", "focus-far",
                                  "iris-up", "iris-down", "focus-once", "lens-reset"};
const size_t kLensStepCount = sizeof(kLensSteps) / sizeof(kLensSteps[0]);

std::vector<Window> schemeWindows(ISensorController& ctl, int schemes) {
    std::vector<Window> windows;
    for (int i = 0; i < schemes; ++i) {
        Window w;
        u32 v[5] = {0, 0, 0, 0, 0};
        w.known = true;
        // The five keys are reached by adding k to KEY_SCHEME_ENABLE, so their numbers must stay
        // consecutive in this order: enable, start hour, start minute, end hour, end minute. One
        // missing key makes the window unknown, while the rest is still filled in.
        for (u32 k = 0; k < 5; ++k)
            if (ctl.getKeyValFromCache(static_cast<u32>(i), KEY_SCHEME_ENABLE + k, v[k]) == -1) w.known = false;
        w.enabled = v[0] != 0;
        w.startHour = static_cast<int32_t>(v[1]);
        w.startMinute = static_cast<int32_t>(v[2]);
        w.endHour = static_cast<int32_t>(v[3]);
        w.endMinute = static_cast<int32_t>(v[4]);
        windows.push_back(w);
    }
    return windows;
}

// Reads the same five keys through getParameter, which takes no scheme number. flush uses the
// result to describe the window in a refusal.
Window appliedWindow(ISensorController& ctl) {
    int v[5] = {0, 0, 0, 0, 0};
    Window w;
    w.known = true;
    for (u32 i = 0; i < 5; ++i)
        if (!ctl.getParameter(static_cast<int>(KEY_SCHEME_ENABLE + i), v[i])) w.known = false;
    w.enabled = v[0] != 0;
    w.startHour = v[1];
    w.startMinute = v[2];
    w.endHour = v[3];
    w.endMinute = v[4];
    return w;
}

namespace {

int threadScheme(ISensorController& ctl) {
    int scheme = 0, schedule = 0;
    ctl.judgeCurScheme(scheme, schedule);
    return scheme;
}

}  // namespace

int LocalOperations::currentScheme() {
    // -1 marks a scheme that could not be learnt. get, setOne and flush test for a negative number
    // before they use it as a row, because the cast to unsigned would turn -1 into a huge index.
    int scheme = -1;
    ctl().getParamScheme(scheme);
    return scheme;
}

Outcome LocalOperations::status(Status& out) {
    ISensorController& c = ctl();
    out.sensorType = c.getSensorType();
    out.sensorStatus = c.getSensorStatus();
    out.scheme = currentScheme();
    out.schemeSum = schemeSum();
    c.getParamMode(out.mode);
    // Needs schemeSum, set above. There is one window per user scheme; with a schemeSum of 4 these
    // are schemes 0 to 3, and the factory table gets none.
    out.windows = schemeWindows(c, out.schemeSum);
    out.parameters = parameterCount(c);
    out.haveVersion = c.getCameraVerInf(out.version);
    out.wdrShown = getshowWDRFalg();
    out.threadScheme = threadScheme(c);
    return Outcome();
}

Outcome LocalOperations::current(Current& out) {
    out.scheme = currentScheme();
    out.schemeSum = schemeSum();
    ctl().getParamMode(out.mode);
    out.threadScheme = threadScheme(ctl());
    return Outcome();
}

Outcome LocalOperations::catalog(DeviceCatalog& out) {
    std::string error;
    if (!m_host.readCatalog(out, error))
        return Outcome::refusal(Fault::Failed, "the UI style cannot be read: " + error);
    return Outcome();
}

namespace {

struct PipelineReader {
    u32 key;
    bool (*read)(ISensorController& ctl, int& value);
};

// Fits getZoomValue to the reader signature by dropping the ratio.
bool readZoom(ISensorController& ctl, int& value) {
    int ratio = 0;
    return ctl.getZoomValue(value, ratio);
}
bool readFocus(ISensorController& ctl, int& value) { return ctl.getFocusValue(value); }
bool readFocusMode(ISensorController& ctl, int& value) { return ctl.getFocusMode(value); }

// The keys whose value in the image-algorithm library has a read of its own.
const PipelineReader kPipelineReaders[] = {
    {KEY_MZ_POSITION, &readZoom},
    {KEY_MF_POSITION, &readFocus},
    {KEY_AUTO_FOCUS_MODE, &readFocusMode},
};

// Whether the table's value of the key is what the library holds, and
// what it holds where that can be read.
void comparePipeline(ISensorController& ctl, u32 key, Value& out) {
    // There is nothing to compare for a key outside the table, nor when the controller says that
    // the library already has this value.
    if (!out.inTable || ctl.isKeyValNewest(KeyVal{key, out.value})) return;
    out.notApplied = true;
    // With 120 in the table and 100 read from the library, notApplied stays set and pipeline is
    // 100. If 120 is read, both flags are cleared again. A key without a reader, or whose read
    // fails, stays marked as not applied with the held value unknown.
    for (const PipelineReader& r : kPipelineReaders) {
        int held = 0;
        if (r.key != key || !r.read(ctl, held)) continue;
        out.pipelineKnown = true;
        out.pipeline = held;
        // The lens stands where the table says after all.
        if (held == out.value) out.notApplied = out.pipelineKnown = false;
    }
}

}  // namespace

Outcome LocalOperations::get(u32 key, Value& out) {
    int value = 0;
    u32 stored = 0;
    int scheme = currentScheme();
    out.inTable = scheme >= 0 && ctl().getKeyValFromCache(static_cast<u32>(scheme), key, stored) != -1;
    if (!ctl().getParameter(static_cast<int>(key), value))
        return Outcome::refusal(Fault::Refused, keyLabel(key) + " cannot be read");
    out.value = value;
    // Comes last because it relies on both inTable and value.
    comparePipeline(ctl(), key, out);
    return Outcome();
}

// Judges the whole list before set sends any of it, so one bad value leaves the earlier ones
// unsent as well. The first refusal found is the one returned.
Outcome LocalOperations::checkValues(const std::vector<KeyVal>& values) {
    std::vector<u32> keys;
    for (const KeyVal& kv : values) keys.push_back(kv.key);
    std::vector<Control> controls;
    std::string error;
    if (!m_host.readControls(keys, controls, error)) {
        Outcome o = Outcome::refusal(Fault::Failed, "the UI style cannot be read: " + error + "; nothing was applied");
        // No value was judged in this case. The refusal names the first one given, or zeros for an
        // empty list.
        o.value.check = ValueCheck::NoCatalog;
        o.value.key = values.empty() ? 0 : values.front().key;
        o.value.value = values.empty() ? 0 : values.front().value;
        return o;
    }
    for (const KeyVal& kv : values) {
        ValueRefusal r = checkValue(controls, kv.key, kv.value);
        if (r.check == ValueCheck::None) continue;
        Outcome o = Outcome::refusal(Fault::Invalid, valueRefusalText(r) + "; nothing was applied");
        o.value = r;
        return o;
    }
    return Outcome();
}

// Without force, nothing is sent unless all the values pass. A refusal during sending does not
// undo what went before: if the second of three values is refused, the first stays applied, out
// has two entries with the refused one last, and the callback has run once.
Outcome LocalOperations::set(const std::vector<KeyVal>& values, const SetFlags& flags, std::vector<Applied>& out) {
    out.clear();
    if (!flags.force) {
        Outcome checked = checkValues(values);
        if (!checked.ok()) return checked;
    }
    // In the order given: the first refusal ends it.
    for (const KeyVal& kv : values) {
        Applied a;
        Outcome o = setOne(kv, flags.cache, a);
        out.push_back(a);
        if (!o.ok()) return o;
        if (flags.applied) flags.applied(out.size() - 1, a);
    }
    return Outcome();
}

Outcome LocalOperations::setOne(const KeyVal& kv, bool cache, Applied& out) {
    ISensorController& c = ctl();
    u32 key = kv.key;
    int32_t value = kv.value;
    // Must be asked before the send, since afterwards the answer would reflect this very call.
    out.alreadyApplied = cache && c.isKeyValNewest(KeyVal{key, value});
    unsigned long callsBefore = 0, refusalsBefore = 0, calls = 0, refusals = 0;
    int last = 0;
    // The call counter is read on both sides of setParameter: 7 before and 7 after means that
    // nothing went to the library, 7 and 8 that something was sent. The refusal counter is
    // compared in the same way further down, because setParameter can report success although the
    // library refused.
    m_host.libraryCalls(callsBefore, refusalsBefore, last);
    int result = c.setParameter(static_cast<int>(key), value, cache);
    m_host.libraryCalls(calls, refusals, last);
    out.sent = calls != callsBefore;
    std::string what = keyLabel(key) + "=" + std::to_string(value);
    if (result != SNS_SUCCESS)
        return Outcome::refusal(Fault::Refused,
                                what + " refused by the image-algorithm library (" + std::to_string(result) + ")",
                                result);
    u32 stored = 0;
    int scheme = currentScheme();
    bool rowHolds = scheme >= 0 && c.getKeyValFromCache(static_cast<u32>(scheme), key, stored) != -1;
    // The factory table takes no value: what was sent is what the library
    // has, and the table keeps its default.
    out.factory = rowHolds && scheme == schemeSum();
    // In the factory scheme, sending 60 for a key whose default is 50 gives factoryValue 50, held
    // 60 and inTable false.
    out.factoryValue = out.factory ? static_cast<int32_t>(stored) : 0;
    out.inTable = cache && rowHolds && !out.factory;
    // Taken from the table when the value was recorded there; otherwise it is simply the value
    // that was sent.
    out.held = out.inTable ? static_cast<int32_t>(stored) : value;
    // Some handlers record a value that the library refused (WDR, image
    // offset): the table then holds what the camera does not do.
    if (refusals != refusalsBefore)
        return Outcome::refusal(Fault::Refused,
                                what + " refused by the image-algorithm library (" + std::to_string(last) + ")" +
                                    (out.inTable
                                         ? ", yet the table records it ('restore-last' returns to the stored value)"
                                         : ""),
                                last);
    return Outcome();
}

// Stores the current scheme and then proves it by reading the file back, because the sensor thread
// may switch schemes and another process may write the same file in the meantime. It ends in a
// refusal, in a plain success, or in a success flagged as factory or as replaced since.
Outcome LocalOperations::flush(Stored& out) {
    ISensorController& c = ctl();
    // The library stores the scheme current when it takes its lock: the
    // one read before, or the one the sensor thread chose since.
    int before = currentScheme();
    std::string bytesBefore, why;
    // The bytes and the stamp from before the flush let a file rewritten since be told from one
    // left alone. They are taken only for a user scheme whose file can be read.
    bool hadFile = before >= 0 && before < schemeSum() && readFileBytes(schemeFilePath(before), bytesBefore, why);
    FileStamp stampBefore = hadFile ? stampOf(schemeFilePath(before)) : FileStamp();
    int result = c.flush();
    int after = currentScheme();
    // Provisional: it changes to the later scheme if only that one's file turns out to match its
    // row.
    out.scheme = before;
    if (result != SNS_SUCCESS) {
        // Read to word the refusal. A window code quotes these times; any other code is treated as
        // a failed write, and the file is probed for the cause.
        Window w = appliedWindow(c);
        std::string damaged =
            m_host.fileDamaged(out.scheme)
                ? "; the scheme's file is damaged and its window with it: 'sensorctl reset' rebuilds it"
                : "";
        std::string path = schemeFilePath(out.scheme);
        std::string what = isWindowRefusal(result) ? windowRefusal(result, "window " + spanText(w))
                                                   : "its file " + path + " could not be written: " + writeCause(path) +
                                                         " (" + std::to_string(result) + ")";
        return Outcome::refusal(isWindowRefusal(result) ? Fault::Refused : Fault::Failed,
                                "scheme " + std::to_string(out.scheme) + ": " + what + "; nothing stored" +
                                    windowAdvice(w) + damaged,
                                result);
    }
    bool userBefore = before >= 0 && before < schemeSum(), userAfter = after >= 0 && after < schemeSum();
    // Factory is reported only when neither reading gave a user scheme. With a schemeSum of 4, 4
    // before and 4 after is factory, but 4 before and 1 after goes on, because the store may have
    // gone to scheme 1.
    if (!userBefore && !(userAfter && after != before)) {
        out.factory = true;
        return Outcome();
    }
    // The file of the scheme stored must now hold its row. The rows are
    // read first: the folder's lock is the library's innermost, taken with
    // no other held; the files are then read while no writer of the folder,
    // in this process or another, replaces them.
    std::vector<KeyVal> table = factoryTable(m_host);
    // Without the keys there is nothing to compare the file with, so the controller's success is
    // taken as the answer.
    if (table.empty()) return Outcome();
    std::vector<KeyVal> rowBefore = userBefore ? rowOf(before, table) : std::vector<KeyVal>();
    bool other = userAfter && after != before;
    std::vector<KeyVal> rowAfter = other ? rowOf(after, table) : std::vector<KeyVal>();
    std::string fault, bytesAfter;
    bool replaced = false;
    {
        FolderReadLock folderLock(schemeFolderPath());
        // When the scheme before was not a user one, the fault starts out non-empty, so only a
        // match with the later scheme can clear it. For 4 before and 1 after, the file of scheme 1
        // decides.
        fault = userBefore ? fileFaultAgainst(before, rowBefore) : "not a user scheme";
        // A sound file written since the flush began that does not hold
        // the table: another process stored its own, which may be the old
        // bytes again.
        replaced = !fault.empty() && hadFile && readFileBytes(schemeFilePath(before), bytesAfter, why) &&
                   (bytesAfter != bytesBefore || !sameStamp(stampBefore, stampOf(schemeFilePath(before)))) &&
                   sameRecordKeys(bytesAfter, table);
        // The later scheme is tried only after the earlier one's file has failed to match and was
        // not replaced by another writer. A match there shows which scheme was stored.
        if (!fault.empty() && !replaced && other && fileFaultAgainst(after, rowAfter).empty()) {
            out.scheme = after;
            fault.clear();
        }
    }
    out.file = schemeFilePath(out.scheme);
    if (replaced) {
        // A success with a flag, not a failure: the file is sound but holds another writer's
        // values.
        out.replacedSince = true;
        return Outcome();
    }
    if (fault.empty()) return Outcome();
    return Outcome::refusal(Fault::Failed, "scheme " + std::to_string(out.scheme) + "'s file " + out.file + " " +
                                               fault + " after the flush: " + writeCause(out.file));
}

// A scheme's row in memory, in the factory table's order.
std::vector<KeyVal> LocalOperations::rowOf(int scheme, const std::vector<KeyVal>& factory) {
    std::vector<KeyVal> row;
    // Keys that the row lacks are skipped, so the result can be shorter than the factory table;
    // schemeTable compares the sizes to notice this.
    for (const KeyVal& kv : factory) {
        u32 value = 0;
        if (ctl().getKeyValFromCache(static_cast<u32>(scheme), kv.key, value) != -1)
            row.push_back(KeyVal{kv.key, static_cast<int32_t>(value)});
    }
    return row;
}

// What a scheme's file lacks of the row: "" when it holds it.
std::string LocalOperations::fileFaultAgainst(int scheme, const std::vector<KeyVal>& row) {
    std::string path = schemeFilePath(scheme), bytes, why;
    std::vector<KeyVal> records;
    if (!readFileBytes(path, bytes, why)) return "cannot be read (" + why + ")";
    // The loop below pairs records and row by index, so it relies on the records coming back one
    // for each key of the row, in the same order.
    if (!readSchemeRecords(bytes, row, records, why)) return "is damaged (" + why + ")";
    // Stops at the first difference and names it, for example "does not hold the table
    // (KEY_BRIGHTNESS: 50, the table 60)".
    for (size_t i = 0; i < row.size(); ++i)
        if (records[i].value != row[i].value)
            return "does not hold the table (" + keyLabel(row[i].key) + ": " + std::to_string(records[i].value) +
                   ", the table " + std::to_string(row[i].value) + ")";
    return "";
}

Outcome LocalOperations::reset(int& scheme) {
    std::vector<FileStamp> before;
    // Stamps taken before the reset, one per user scheme. Without them an old file that was left
    // in place would pass, as it may be perfectly sound.
    for (int i = 0; i < schemeSum(); ++i) before.push_back(stampOf(schemeFilePath(i)));
    // The result is held back until the files have been examined, so that a named file fault is
    // reported in preference to the general failure.
    bool ok = ctl().resetParameters();
    // Every scheme file replaced and sound: the library's reset does not
    // say when it could not.
    std::vector<KeyVal> table = factoryTable(m_host);
    Outcome outcome;
    for (int i = 0; i < schemeSum(); ++i) {
        std::string path = schemeFilePath(i), bytes, why, fault;
        std::vector<KeyVal> records;
        FileStamp after = stampOf(path);
        // The first fault that applies is reported: missing, then not replaced, then damaged. A
        // file that did not exist before cannot count as not replaced. Soundness concerns the
        // records and their keys; the values are not compared with the factory ones.
        if (!readFileBytes(path, bytes, why))
            fault = "is missing (" + why + ")";
        else if (i < static_cast<int>(before.size()) && before[i].exists && sameStamp(before[i], after))
            fault = "was not replaced";
        else if (!readSchemeRecords(bytes, table, records, why))
            fault = "is damaged (" + why + ")";
        if (fault.empty()) continue;
        // The fault is already named here, so writeFault is used directly and an empty cause is
        // left out.
        std::string cause = writeFault(path);
        std::string line = "scheme " + std::to_string(i) + "'s file " + path + " " + fault +
                           (cause.empty() ? "" : ": " + cause) + "; check that the device folder can be written";
        // Faults of several files are gathered into one refusal, a line for each, instead of
        // stopping at the first.
        if (outcome.ok())
            outcome = Outcome::refusal(Fault::Failed, line);
        else
            outcome.reason += "\n" + line;
    }
    if (!outcome.ok()) return outcome;
    if (!ok) return Outcome::refusal(Fault::Failed, "the controller did not start again");
    scheme = currentScheme();
    return Outcome();
}

Outcome LocalOperations::restore(u32 key, int32_t& value) {
    int result = ctl().restore(static_cast<int>(key));
    // -1 is sorted out first because it means that the key has no table entry; other failures are
    // passed on with their code.
    if (result == -1)
        return Outcome::refusal(Fault::Refused, keyLabel(key) + " is not in the scheme table: nothing to restore");
    if (result != SNS_SUCCESS)
        return Outcome::refusal(Fault::Refused,
                                keyLabel(key) + " refused by the image-algorithm library (" + std::to_string(result) +
                                    ")",
                                result);
    // restore returns only a result code, so the value now in force is read back for the caller.
    int now = 0;
    ctl().getParameter(static_cast<int>(key), now);
    value = now;
    return Outcome();
}

Outcome LocalOperations::restoreLast(Stored& out) {
    out.scheme = currentScheme();
    bool ok = ctl().resetToLastParameters();
    // Tested before ok, so that the factory table is reported as such whatever the controller
    // returned for it.
    if (out.scheme == schemeSum()) {
        out.factory = true;
        return Outcome();
    }
    if (!ok)
        return Outcome::refusal(Fault::Refused, "scheme " + std::to_string(out.scheme) +
                                                    ": the stored values could not be applied (file missing or "
                                                    "short, or a value refused)");
    out.file = schemeFilePath(out.scheme);
    return Outcome();
}

Outcome LocalOperations::setScheme(int scheme, int& current) {
    if (scheme < 0 || scheme > schemeSum())
        return Outcome::refusal(Fault::Invalid, "scheme " + std::to_string(scheme) + " out of range 0 to " +
                                                    std::to_string(schemeSum()) + " (" + std::to_string(schemeSum()) +
                                                    " is the factory table)");
    if (!ctl().setParamScheme(scheme))
        return Outcome::refusal(Fault::Failed, "the switch to scheme " + std::to_string(scheme) + " failed");
    // Read back instead of copied from the request, since the sensor thread can choose a scheme as
    // well. The number returned may therefore differ from the one asked for.
    current = currentScheme();
    return Outcome();
}

Outcome LocalOperations::setMode(int mode, int& current) {
    if (mode != 0 && mode != 1) return Outcome::refusal(Fault::Invalid, "mode must be 0 (manual) or 1 (automatic)");
    ctl().setParamMode(mode);
    // Starts at -1, so that an old value of the caller's variable cannot pass for the mode read
    // back.
    current = -1;
    ctl().getParamMode(current);
    return Outcome();
}

Outcome LocalOperations::lens(Axis axis, Lens& out) { return readLens(ctl(), axis, out); }

Outcome LocalOperations::lensStep(const std::string& step, Lens& out) {
    for (const LensStepCall& ls : kStepCalls) {
        if (step != ls.name) continue;
        // A step without a method is sent as the value 1 with the cache argument false, so that a
        // one-shot command is not recorded in the table as a setting.
        bool ok = ls.step != nullptr ? (ctl().*ls.step)()
                                     : ctl().setParameter(static_cast<int>(ls.key), 1, false) == SNS_SUCCESS;
        if (!ok) return Outcome::refusal(Fault::Refused, step + " refused by the image-algorithm library");
        Outcome read = readLens(ctl(), ls.axis, out);
        // The host is told only of a position that was really read back. An iris step reads none,
        // so it is left out.
        if (read.ok() && ls.axis != Axis::Neither) m_host.lensMoved(out);
        return read;
    }
    std::string names;
    for (size_t i = 0; i < kLensStepCount; ++i) names += (names.empty() ? "" : ", ") + std::string(kLensSteps[i]);
    return Outcome::refusal(Fault::Invalid, "unknown lens step; one of " + names);
}

Outcome LocalOperations::lensMove(Axis axis, int position, Lens& out) {
    // One position cannot serve two axes, so Both is refused here along with Neither.
    if (axis != Axis::Zoom && axis != Axis::Focus)
        return Outcome::refusal(Fault::BadRequest, "one of 'zoom' or 'focus'");
    const char* name = axis == Axis::Zoom ? "zoom" : "focus";
    // Only the lower limit is checked here; a position too high is left for the controller to
    // refuse.
    if (position < 0) return Outcome::refusal(Fault::Invalid, std::string(name) + " position must be 0 or more");
    bool ok = axis == Axis::Zoom ? ctl().setZoomValue(position) : ctl().setFocusValue(position);
    if (!ok)
        return Outcome::refusal(Fault::Refused, std::string(name) + " position " + std::to_string(position) +
                                                    " refused by the image-algorithm library");
    Outcome read = readLens(ctl(), axis, out);
    if (read.ok()) m_host.lensMoved(out);
    return read;
}

Outcome LocalOperations::style(std::string& text) {
    text = ctl().getUIStyleFile();
    return Outcome();
}

Outcome LocalOperations::schemeTable(int scheme, std::vector<KeyVal>& out) {
    out.clear();
    if (scheme < 0 || scheme > schemeSum())
        return Outcome::refusal(Fault::Invalid, "scheme " + std::to_string(scheme) + " out of range 0 to " +
                                                    std::to_string(schemeSum()) + " (" + std::to_string(schemeSum()) +
                                                    " is the factory table)");
    std::vector<KeyVal> table = factoryTable(m_host);
    if (table.empty())
        return Outcome::refusal(Fault::Failed, "the UI style cannot be read: the table's keys are unknown");
    // The keys and their order come from the factory table and the values from the scheme's own
    // row. For schemeSum itself this reads the factory table again.
    out = rowOf(scheme, table);
    // A shorter row means that some keys were not found. out then still holds the partial row, so
    // the caller must go by the outcome.
    if (out.size() != table.size())
        return Outcome::refusal(Fault::Failed, "scheme " + std::to_string(scheme) + "'s table lacks keys of the style");
    return Outcome();
}

}  // namespace sensorops
