// What the tools do with a controller, once: status, the catalog, get and
// set, flush, reset, restore, scheme and mode, the lens and the style. Each
// operation gives a structured result or a refusal with its reason, so
// that a tool prints or serves the result without knowing where the
// controller runs. Two implementations: a controller in this process
// (LocalOperations.h) and a sensord reached over HTTP (HttpOperations.h).
#ifndef TOOLS_COMMON_OPERATIONS_H
#define TOOLS_COMMON_OPERATIONS_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceCatalog.h"
#include "SensorTypes.h"

namespace sensorops {

// The kind of a refusal, which says who is to blame and how a server
// answers it.
enum class Fault {
    None,
    BadRequest,   // the request is malformed (400)
    NotFound,     // no such thing (404)
    Conflict,     // the state forbids it: the factory table is current (409)
    Invalid,      // a value the controller does not take (422)
    Refused,      // the controller or the image-algorithm library refused it (422)
    Failed,       // the device failed: a file not written, a style unreadable (500)
    Unreachable,  // no answer from the controller's process
};

// What the check of a value against the catalog found, before anything
// is sent: the same for every front end, which only words it.
enum class ValueCheck {
    None,
    UnknownKey,  // neither a control of the style nor a key of the key-command map
    OutOfRange,  // an integer outside its range
    NotAChoice,  // a menu or switch value that is none of its choices
    NoCatalog,   // the style could not be read, so the value cannot be checked
};

struct ValueRefusal {
    ValueCheck check = ValueCheck::None;
    u32 key = 0;
    int32_t value = 0;
    std::string allowed;  // what the control takes: "0 to 100", "0 (Off), 1 (On)"

    bool operator==(const ValueRefusal& o) const {
        return check == o.check && key == o.key && value == o.value && allowed == o.allowed;
    }
};

// "value-out-of-range" and back; ValueCheck::None for a name it does not know.
const char* valueCheckName(ValueCheck check);
ValueCheck valueCheckOfName(const std::string& name);
// The refusal as one clause in the tools' key names: "KEY_BRIGHTNESS=500
// is out of range: KEY_BRIGHTNESS takes 0 to 100".
std::string valueRefusalText(const ValueRefusal& refusal);

// A refusal, or none. The reason is a whole clause about the operation
// ("KEY_BRIGHTNESS=7 refused by the image-algorithm library (-5)"); code
// is the library's result where one caused it; value says why the check
// before a set refused (ValueCheck::None otherwise).
struct Outcome {
    Fault fault = Fault::None;
    std::string reason;
    int code = 0;
    ValueRefusal value;

    bool ok() const { return fault == Fault::None; }
    static Outcome refusal(Fault fault, const std::string& reason, int code = 0) {
        Outcome o;
        o.fault = fault;
        o.reason = reason;
        o.code = code;
        return o;
    }
};

// A scheme's time window as its table holds it: KEY_SCHEME_ENABLE to
// KEY_SCHEME_END_MIN.
struct Window {
    bool known = false;  // the table holds the five window keys
    bool enabled = false;
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
};

struct Status {
    int sensorType = 0;
    int sensorStatus = 0;  // 1: ready
    int scheme = -1;
    int schemeSum = 0;  // the factory table's index
    int mode = -1;
    std::vector<Window> windows;  // every user scheme's, as the sensor thread sees them
    size_t parameters = 0;        // per table
    bool haveVersion = false;
    std::string version;
    bool wdrShown = false;
    int threadScheme = -1;  // the scheme the sensor thread picks now (in automatic mode)
};

// The current scheme and mode, without the rest of the status.
struct Current {
    int scheme = -1;
    int schemeSum = 0;
    int mode = -1;
    int threadScheme = -1;
};

// What a switch to a scheme means in automatic mode: "" when the sensor
// thread leaves it current, else the sentence that says it switches back.
std::string switchBackNotice(const Current& c, int scheme);

// One value as the controller's get reads it.
struct Value {
    int32_t value = 0;
    bool inTable = false;  // false: the image-algorithm library's answer
    // The table's value is not what the image-algorithm library holds: a
    // lens, iris or focus operation moved the key there, or a set while the
    // factory table is current sent another value. The next set sends it.
    bool notApplied = false;
    // What the library holds instead, where it can be read (the lens
    // positions, the focus mode).
    bool pipelineKnown = false;
    int32_t pipeline = 0;
};

// What the image-algorithm library holds where the table's value is not
// applied: "the lens is at 17152", "the image-algorithm library has 0",
// "not applied to the pipeline yet: the next set sends it"; "" where
// they agree.
std::string pipelineText(u32 key, const Value& value);

// What a set did.
struct Applied {
    int32_t held = 0;             // what the table holds now (the value asked for when it holds none)
    bool inTable = false;         // the table records the key
    bool alreadyApplied = false;  // the value was the newest already: nothing sent
    bool sent = true;             // a call reached the image-algorithm library
    // The factory table is current: the value reached the library, but the
    // table records nothing and keeps factoryValue.
    bool factory = false;
    int32_t factoryValue = 0;
};

// How a set is made: cache false sends the value and records nothing;
// force sends it without the check against the catalog.
struct SetFlags {
    bool cache = true;
    bool force = false;
    // Told of each value as soon as it is applied, in order.
    std::function<void(size_t index, const Applied& applied)> applied;
};

struct Stored {
    int scheme = -1;
    bool factory = false;  // the factory table is current: nothing stored
    std::string file;      // the scheme's file (host path)
    // The flush stored the table, and another process on the same folder
    // has replaced the file since (it then holds that process's table).
    bool replacedSince = false;
};

// What a flush did, in one line: "scheme 0 stored", "scheme 0 stored;
// another process has replaced its file PATH since", "factory table
// current: nothing stored".
std::string storedText(const Stored& stored);

// The positions an operation read (a read is a call of the
// image-algorithm library, and the tools trace those).
struct Lens {
    bool zoomKnown = false;
    bool focusKnown = false;
    int zoom = 0;
    int ratio = -1;  // thousandths; -1 above 16x
    int focus = 0;
    bool focusModeKnown = false;  // read with the focus: a focus step changes it
    int focusMode = 0;
};

// The lens steps, by the names both tools use.
extern const char* const kLensSteps[];
extern const size_t kLensStepCount;

enum class Axis { Zoom, Focus, Both, Neither };

class Operations {
public:
    virtual ~Operations() = default;

    virtual Outcome status(Status& out) = 0;
    virtual Outcome current(Current& out) = 0;
    virtual Outcome catalog(DeviceCatalog& out) = 0;
    virtual Outcome get(u32 key, Value& out) = 0;
    // Checks every value against the catalog as the controller holds it
    // now (unless forced), then applies them in order; the first refusal
    // ends it, with what was applied before it in out. A refused check
    // applies nothing and says why in the outcome's value.
    virtual Outcome set(const std::vector<KeyVal>& values, const SetFlags& flags, std::vector<Applied>& out) = 0;
    // One value, checked.
    Outcome set(u32 key, int32_t value, bool cache, Applied& out);
    // Stores the current scheme and checks that its file now holds the table.
    virtual Outcome flush(Stored& out) = 0;
    // Every scheme back to the factory defaults, every file replaced; the
    // scheme current afterwards.
    virtual Outcome reset(int& scheme) = 0;
    // Sends a key's value of the current table again; the value.
    virtual Outcome restore(u32 key, int32_t& value) = 0;
    // The current scheme as last flushed.
    virtual Outcome restoreLast(Stored& out) = 0;
    // Switches to a scheme (0 to schemeSum); the current one afterwards.
    virtual Outcome setScheme(int scheme, int& current) = 0;
    virtual Outcome setMode(int mode, int& current) = 0;
    // The positions of the axis (Both or Zoom or Focus).
    virtual Outcome lens(Axis axis, Lens& out) = 0;
    // A step, then the position of the axis it moves.
    virtual Outcome lensStep(const std::string& step, Lens& out) = 0;
    // A move of the zoom or the focus, then its position.
    virtual Outcome lensMove(Axis axis, int position, Lens& out) = 0;
    virtual Outcome style(std::string& text) = 0;
    // A scheme's table as the controller holds it (0 to schemeSum, the
    // factory table last), in table order; nothing is sent.
    virtual Outcome schemeTable(int scheme, std::vector<KeyVal>& out) = 0;
};

// "HH:MM".
std::string clockText(int hour, int minute);
// "HH:MM-HH:MM" of the window's start and end.
std::string spanText(const Window& w);

// A refused window, in one place: "<subject> does not start before it ends
// (507)", for the library's SNS_WINDOW_START_BAD, _END_BAD and _ORDER_BAD;
// "" for another code.
std::string windowRefusal(int code, const std::string& subject);
bool isWindowRefusal(int code);
// What to do about a refused window: "; a window cannot cross midnight: ...".
std::string windowAdvice(const Window& w);

}  // namespace sensorops

#endif
