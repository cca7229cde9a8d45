/*
 * Puts the results and refusals of controller operations into words, so that the implementations
 * of Operations and the tools above them share one phrasing. Small tables pair codes with clauses
 * and are searched in order; a code without a row gives an empty string, which callers can take as
 * nothing to say. The window functions work on the hours and minutes alone. Only the single-value
 * set starts an operation, by handing a list of one to the virtual set.
 */
#include "Operations.h"

#include <stdio.h>

#include "ISensorController.h"
#include "KeyNames.h"

namespace sensorops {

namespace {

// The clause is a predicate: windowRefusal puts the subject before it and the code in brackets
// after it.
struct WindowFault {
    int code;
    const char* what;
};

// The library's window refusals.
const WindowFault kWindowFaults[] = {
    {SNS_WINDOW_START_BAD, "starts after 24:00"},
    {SNS_WINDOW_END_BAD, "ends after 24:00"},
    {SNS_WINDOW_ORDER_BAD, "does not start before it ends"},
};

struct ValueCheckName {
    ValueCheck check;
    const char* name;
    const char* what;  // the clause after "KEY=VALUE"
};

// ValueCheck::None has no row, so its name and its refusal text come out empty. The names are read
// back by valueCheckOfName, so each must stay unique, and changing one changes what that function
// recognises.
const ValueCheckName kValueChecks[] = {
    {ValueCheck::UnknownKey, "unknown-key", "names no parameter"},
    {ValueCheck::OutOfRange, "out-of-range", "is out of range"},
    {ValueCheck::NotAChoice, "not-a-choice", "is not one of the choices"},
    {ValueCheck::NoCatalog, "no-catalog", "cannot be checked: the UI style cannot be read"},
};

const ValueCheckName* findCheck(ValueCheck check) {
    for (const ValueCheckName& c : kValueChecks)
        if (c.check == check) return &c;
    return nullptr;
}

}  // namespace

const char* valueCheckName(ValueCheck check) {
    const ValueCheckName* c = findCheck(check);
    return c != nullptr ? c->name : "";
}

ValueCheck valueCheckOfName(const std::string& name) {
    for (const ValueCheckName& c : kValueChecks)
        if (name == c.name) return c.check;
    return ValueCheck::None;
}

std::string valueRefusalText(const ValueRefusal& r) {
    const ValueCheckName* c = findCheck(r.check);
    if (c == nullptr) return "";
    std::string text = keyLabel(r.key) + "=" + std::to_string(r.value) + " " + c->what;
    if (!r.allowed.empty()) text += ": " + keyLabel(r.key) + " takes " + r.allowed;
    return text;
}

std::string storedText(const Stored& s) {
    if (s.factory) return "factory table current: nothing stored";
    std::string text = "scheme " + std::to_string(s.scheme) + " stored";
    if (s.replacedSince) text += "; another process has replaced its file " + s.file + " since";
    return text;
}

// The wording depends on what could be read back: no text when table and library agree, a general
// sentence when the library's value is unknown, otherwise the value itself, called a lens position
// for the two motor keys.
std::string pipelineText(u32 key, const Value& v) {
    if (!v.notApplied) return "";
    if (!v.pipelineKnown) return "not applied to the pipeline yet: the next set sends it";
    bool lens = key == KEY_MZ_POSITION || key == KEY_MF_POSITION;
    return std::string(lens ? "the lens is at " : "the image-algorithm library has ") + std::to_string(v.pipeline);
}

Outcome Operations::set(u32 key, int32_t value, bool cache, Applied& out) {
    std::vector<Applied> applied;
    SetFlags flags;
    flags.cache = cache;
    Outcome o = set(std::vector<KeyVal>{KeyVal{key, value}}, flags, applied);
    // The list is empty when the set was refused before anything was applied; out then keeps what
    // the caller had in it.
    if (!applied.empty()) out = applied.front();
    return o;
}

std::string clockText(int hour, int minute) {
    // The widths are minimums, so an hour such as 25 prints in full; 32 bytes hold any two ints.
    char text[32];
    snprintf(text, sizeof(text), "%02d:%02d", hour, minute);
    return text;
}

std::string spanText(const Window& w) {
    return clockText(w.startHour, w.startMinute) + "-" + clockText(w.endHour, w.endMinute);
}

// An empty subject is enough for the test, since a matched code still yields its clause.
bool isWindowRefusal(int code) { return !windowRefusal(code, "").empty(); }

std::string windowRefusal(int code, const std::string& subject) {
    for (const WindowFault& f : kWindowFaults)
        if (f.code == code) return subject + " " + f.what + " (" + std::to_string(code) + ")";
    return "";
}

std::string windowAdvice(const Window& w) {
    // Times become one number, 22:30 being 2230. These compare in clock order only while minutes
    // stay below 60, so the minutes are tested first.
    int start = w.startHour * 100 + w.startMinute, end = w.endHour * 100 + w.endMinute;
    if (w.startMinute > 59 || w.endMinute > 59) return "; minutes run from 0 to 59";
    // 22:00-06:00 gives 2200 > 600 and is split into 22:00-24:00 and 00:00-06:00. An end of 00:00
    // is left to the next test, because its second half would be empty.
    if (start > end && end != 0 && start <= 2400)
        return "; a window cannot cross midnight: split it into " + clockText(w.startHour, w.startMinute) +
               "-24:00 and 00:00-" + clockText(w.endHour, w.endMinute) + " (two schemes)";
    if (start > end || start == end) return "; a window ends at 24:00 at the latest and after its start";
    return "";
}

std::string switchBackNotice(const Current& c, int scheme) {
    // Silent in manual mode (0), when no thread scheme is known (negative), and when the thread
    // would pick this scheme anyway.
    if (c.mode == 0 || c.threadScheme < 0 || c.threadScheme == scheme) return "";
    return "automatic mode: the sensor thread switches back to scheme " + std::to_string(c.threadScheme) +
           " within a second, as the time windows choose it now; switch to manual mode first to stay on scheme " +
           std::to_string(scheme) + " ('mode 0 -- scheme " + std::to_string(scheme) + "')";
}

}  // namespace sensorops
