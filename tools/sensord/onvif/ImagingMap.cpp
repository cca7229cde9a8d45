/*
 * Translates between the camera's control values and ONVIF imaging XML, in both directions, by
 * walking one table. For reading, the rows that apply now are turned into text or options,
 * containers lacking their mode are dropped, and the remaining leaves are nested into a tree. For
 * a Set, the request's tree is flattened to paths, each path is matched to a row, and its text is
 * converted to a checked key and value. The pairs go back to the caller; nothing here writes to
 * the camera. Apart from the constant table, all state comes in through the arguments.
 */
#include "ImagingMap.h"

#include <math.h>
#include <stdlib.h>

#include <charconv>
#include <map>

namespace onvif {

namespace {

using sensorops::Control;

// Shared by the plain switches. A value other than 0 or 1 belongs to neither group, so such a
// setting is left out when read.
const std::vector<ModeGroup> kOnOff = {{"OFF", {0}}, {"ON", {1}}};

}  // namespace

// Row order is output order, and writeTree keeps a container open only between neighbours: rows of
// one container must stay together, or it is written twice. The setting and option paths can
// differ, as with CrGain and YrGain, so each direction has to use its own. The table is built once
// and never changes, which lets other functions keep pointers to its rows.
const std::vector<Mapping>& imagingMap() {
    static const std::vector<Mapping> map = {
        {"BacklightCompensation/Mode", "BacklightCompensation/Mode", 128, Conversion::Mode, kOnOff, false, false},
        {"BacklightCompensation/Level", "BacklightCompensation/Level", 130, Conversion::Number, {}, false, false},
        {"Brightness", "Brightness", 34, Conversion::Number, {}, false, false},
        {"ColorSaturation", "ColorSaturation", 2337, Conversion::Number, {}, false, false},
        {"Contrast", "Contrast", 2353, Conversion::Number, {}, false, false},
        // Shutter, gain and iris priority are automatic exposures.
        {"Exposure/Mode",
         "Exposure/Mode",
         16,
         Conversion::Mode,
         {{"AUTO", {0, 1, 2, 3}}, {"MANUAL", {4}}},
         false,
         false},
        {"Exposure/MaxExposureTime", "Exposure/MaxExposureTime", 49, Conversion::Shutter, {}, false, false},
        {"Exposure/MaxGain", "Exposure/MaxGain", 65, Conversion::Number, {}, false, false},
        {"Exposure/ExposureTime", "Exposure/ExposureTime", 50, Conversion::Shutter, {}, false, false},
        {"Exposure/Gain", "Exposure/Gain", 66, Conversion::Number, {}, false, false},
        // One-shot focus focuses once and then holds: manual.
        {"Focus/AutoFocusMode",
         "Focus/AutoFocusModes",
         1536,
         Conversion::Mode,
         {{"AUTO", {0}}, {"MANUAL", {1, 2}}},
         false,
         true},
        {"Focus/NearLimit", "Focus/NearLimit", 1537, Conversion::Metres, {}, false, false},
        // The filter is in by day; a schedule switches it by itself.
        {"IrCutFilter",
         "IrCutFilterModes",
         144,
         Conversion::Mode,
         {{"ON", {1}}, {"OFF", {2}}, {"AUTO", {0, 3}}},
         false,
         false},
        {"Sharpness", "Sharpness", 2321, Conversion::Number, {}, false, false},
        {"WideDynamicRange/Mode", "WideDynamicRange/Mode", 2368, Conversion::Mode, kOnOff, true, false},
        {"WideDynamicRange/Level", "WideDynamicRange/Level", 2369, Conversion::Number, {}, true, false},
        // Indoor and outdoor are fixed presets: not automatic.
        {"WhiteBalance/Mode",
         "WhiteBalance/Mode",
         768,
         Conversion::Mode,
         {{"AUTO", {0}}, {"MANUAL", {3, 1, 2}}},
         false,
         false},
        {"WhiteBalance/CrGain", "WhiteBalance/YrGain", 770, Conversion::Number, {}, false, false},
        {"WhiteBalance/CbGain", "WhiteBalance/YbGain", 771, Conversion::Number, {}, false, false},
        {"Extension/ImageStabilization/Mode", "Extension/ImageStabilization/Mode", 2416, Conversion::Mode, kOnOff,
         false, false},
        {"Extension/ImageStabilization/Level",
         "Extension/ImageStabilization/Level",
         2417,
         Conversion::Number,
         {},
         false,
         false},
        {"Extension/Extension/Extension/Defogging/Mode", "Extension/Extension/Extension/DefoggingOptions/Mode", 2400,
         Conversion::Mode, kOnOff, false, false},
        {"Extension/Extension/Extension/Defogging/Level",
         "Extension/Extension/Extension/DefoggingOptions/Level",
         2401,
         Conversion::Level,
         {},
         false,
         false},
    };
    return map;
}

namespace {

// "Exposure/Gain" gives "Exposure"; a top-level field such as "Brightness" gives an empty string,
// which callers take as having no container.
std::string containerOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (!path.empty()) {
        size_t slash = path.find('/', start);
        // After the last slash the count is huge and substr cuts it to the end of the path. An
        // empty path yields no segments at all.
        out.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// Leaves in order, each with its path; containers opened and closed
// around them.
std::string writeTree(const std::vector<std::pair<std::string, std::string>>& leaves) {
    std::vector<std::string> open;
    std::string out;
    for (const auto& leaf : leaves) {
        std::vector<std::string> want = segments(containerOf(leaf.first));
        // Only what differs from the open containers is closed and opened. Going from
        // ImageStabilization/Level to Defogging/Mode, the outer Extension is common and stays
        // open, ImageStabilization is closed, and two more Extensions and Defogging are opened.
        size_t common = 0;
        while (common < open.size() && common < want.size() && open[common] == want[common]) ++common;
        while (open.size() > common) {
            out += "</tt:" + open.back() + ">";
            open.pop_back();
        }
        for (size_t i = common; i < want.size(); ++i) {
            out += "<tt:" + want[i] + ">";
            open.push_back(want[i]);
        }
        // The second part goes in as it stands, so it must already be complete, escaped XML.
        out += leaf.second;
    }
    while (!open.empty()) {
        out += "</tt:" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

// A mode row is required by its container (Exposure needs its Mode).
bool requiredByContainer(const Mapping& m) {
    // A top-level mode such as IrCutFilter has no container to invalidate, so its absence affects
    // no other row.
    return m.conversion == Conversion::Mode && !containerOf(m.setting).empty();
}

// "1/60" as 16666.67 microseconds; false for any other label.
bool shutterMicros(const std::string& label, double& micros) {
    if (label.compare(0, 2, "1/") != 0) return false;
    double denominator = 0;
    // Zero and negative denominators are refused before the division below.
    if (!parseFloat(label.substr(2), denominator) || denominator <= 0) return false;
    micros = 1e6 / denominator;
    return true;
}

// Returns a pointer into the constant table, or null when the value is in none of the row's
// groups.
const ModeGroup* groupOf(const Mapping& m, int value) {
    for (const ModeGroup& g : m.modes)
        for (int v : g.values)
            if (v == value) return &g;
    return nullptr;
}

// A menu may leave out entries that the table lists, so a value is checked here before it is
// offered or chosen.
bool offersEntry(const Control& c, int value) {
    for (const sensorops::MenuEntry& e : c.entries)
        if (e.value == value) return true;
    return false;
}

// The rows that apply on this camera now, with their controls.
std::vector<std::pair<const Mapping*, const Control*>> rowsNow(const std::vector<Control>& controls,
                                                               const ImagingState& state) {
    std::vector<std::pair<const Mapping*, const Control*>> rows;
    for (const Mapping& m : imagingMap()) {
        if (m.needsWdr && !state.wdrOffered) continue;
        // The pointer stored in the row leads into the caller's controls, so that vector must
        // outlive the rows and stay unchanged. A key the camera lacks simply drops its row.
        const Control* c = sensorops::findControl(controls, m.key);
        if (c == nullptr) continue;
        rows.push_back({&m, c});
    }
    return rows;
}

// The value a row reads now as ONVIF text; false when it cannot be told.
bool settingText(const Mapping& m, const Control& c, const ImagingState& state, std::string& text) {
    int value = c.value;
    // For this row the control only has to exist; its own value is ignored in favour of the focus
    // mode in the state.
    if (m.libraryFocus) {
        if (!state.hasFocusMode) return false;
        value = state.focusMode;
    } else if (!c.hasValue) {
        return false;
    }
    switch (m.conversion) {
    case Conversion::Number: text = floatText(value); return true;
    case Conversion::Metres: text = floatText(value / 100.0); return true;
    case Conversion::Level:
        // An empty range would divide by zero. Otherwise value 3 in a range of 1 to 5 reads as (3
        // - 1) / 4 = 0.5.
        if (!c.hasRange || c.max <= c.min) return false;
        text = floatText(static_cast<double>(value - c.min) / (c.max - c.min));
        return true;
    case Conversion::Shutter: {
        double micros = 0;
        // The time comes from the menu label, not from the value, so an entry whose label is not
        // of the form "1/60" makes the setting unreadable and it is omitted.
        if (!shutterMicros(sensorops::entryLabel(c, value), micros)) return false;
        text = floatText(micros);
        return true;
    }
    case Conversion::Mode: {
        const ModeGroup* g = groupOf(m, value);
        if (g == nullptr) return false;
        text = g->name;
        return true;
    }
    }
    return false;
}

std::string rangeXml(const std::string& tag, double min, double max) {
    return "<tt:" + tag + "><tt:Min>" + floatText(min) + "</tt:Min><tt:Max>" + floatText(max) + "</tt:Max></tt:" + tag +
           ">";
}

// A row's options as XML; "" when it offers nothing.
std::string optionXml(const Mapping& m, const Control& c) {
    std::string tag = leafOf(m.option);
    switch (m.conversion) {
    case Conversion::Number: return c.hasRange ? rangeXml(tag, c.min, c.max) : "";
    case Conversion::Metres: return c.hasRange ? rangeXml(tag, c.min / 100.0, c.max / 100.0) : "";
    case Conversion::Level:
        // Defogging offers its level as a yes or no.
        if (tag == "Level" && std::string(m.option).find("DefoggingOptions") != std::string::npos)
            return c.hasRange ? "<tt:Level>true</tt:Level>" : "";
        return c.hasRange ? rangeXml(tag, 0, 1) : "";
    case Conversion::Shutter: {
        // The limits are gathered over every usable label, so the menu's order does not matter:
        // 1/30 and 1/1000 give 1000 to 33333.33 microseconds. Labels of another form are skipped,
        // and without a usable one no range is offered.
        bool any = false;
        double lo = 0, hi = 0;
        for (const sensorops::MenuEntry& e : c.entries) {
            double micros = 0;
            if (!shutterMicros(e.label, micros)) continue;
            lo = any ? std::min(lo, micros) : micros;
            hi = any ? std::max(hi, micros) : micros;
            any = true;
        }
        return any ? rangeXml(tag, lo, hi) : "";
    }
    case Conversion::Mode: {
        std::string out;
        // A mode is listed once if at least one of its values is in the menu; the break prevents
        // AUTO from appearing again for each automatic exposure.
        for (const ModeGroup& g : m.modes)
            for (int v : g.values)
                if (offersEntry(c, v)) {
                    out += "<tt:" + tag + ">" + g.name + "</tt:" + tag + ">";
                    break;
                }
        return out;
    }
    }
    return "";
}

// Drops the rows of containers whose required mode is missing.
std::vector<std::pair<std::string, std::string>> complete(
    const std::vector<std::pair<const Mapping*, std::string>>& rows, bool options) {
    std::vector<std::string> dropped;
    std::map<std::string, bool> present;
    // Rows are compared by the path of the tree being written, settings or options. In the test
    // below, looking up a path that was never entered yields false, which marks the mode as
    // missing.
    for (const auto& r : rows) present[options ? r.first->option : r.first->setting] = true;
    for (const Mapping& m : imagingMap())
        if (requiredByContainer(m) && !present[options ? m.option : m.setting])
            dropped.push_back(containerOf(options ? m.option : m.setting));
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : rows) {
        std::string path = options ? r.first->option : r.first->setting;
        bool drop = false;
        // The slash in the comparison limits the match to whole names. If WhiteBalance/Mode cannot
        // be told, CrGain and CbGain go too, since the container would be invalid without its
        // mode. The order of the remaining rows is kept for writeTree.
        for (const std::string& d : dropped)
            if (path.compare(0, d.size() + 1, d + "/") == 0) drop = true;
        if (!drop) out.push_back({path, r.second});
    }
    return out;
}

Fault settingsInvalid(const std::string& reason) { return invalidArg("ter:SettingsInvalid", reason); }

// The leaves below node with their paths; containers not walked into
// when they hold no element.
void collectLeaves(xmlNodePtr node, const std::string& prefix, std::vector<std::pair<std::string, xmlNodePtr>>& out) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        // Skips the whitespace and comments between elements, which libxml2 also keeps as child
        // nodes.
        if (c->type != XML_ELEMENT_NODE) continue;
        // Built from local names only, so the prefix a client chooses makes no difference to the
        // match with the table.
        std::string path = (prefix.empty() ? "" : prefix + "/") + reinterpret_cast<const char*>(c->name);
        bool hasElement = false;
        for (xmlNodePtr g = c->children; g != nullptr; g = g->next)
            if (g->type == XML_ELEMENT_NODE) hasElement = true;
        if (hasElement)
            collectLeaves(c, path, out);
        else
            out.push_back({path, c});
    }
}

bool toKeyValue(double wanted, int& value) {
    // Written as a negation so that NaN is refused too, and done before rounding so that the cast
    // to int cannot overflow.
    if (!(wanted > -2147483648.0 && wanted < 2147483647.0)) return false;
    value = static_cast<int>(lround(wanted));
    return true;
}

// One field's text as the key's value; false with the fault.
bool readField(const Mapping& m, const Control& c, const ImagingState& state, const CurrentValue& current,
               const std::string& text, int& value, Fault& fault) {
    std::string field = m.setting;
    if (m.conversion == Conversion::Mode) {
        const ModeGroup* wanted = nullptr;
        for (const ModeGroup& g : m.modes)
            if (text == g.name) wanted = &g;
        if (wanted == nullptr) {
            fault = settingsInvalid(field + ": '" + text + "' is not a mode of this field");
            return false;
        }
        // Starts from the value passed in; for rows outside the library's focus, a current
        // function replaces it, and its result alone then decides whether the value counts as
        // known.
        int now = m.libraryFocus ? state.focusMode : c.value;
        bool nowKnown = m.libraryFocus ? state.hasFocusMode : c.hasValue;
        if (!m.libraryFocus && current) nowKnown = current(m.key, now);
        // Keeps a finer choice that ONVIF cannot express. With exposure at 2, a Set of AUTO leaves
        // 2, so a client that writes back what it read changes nothing.
        if (nowKnown && groupOf(m, now) == wanted && offersEntry(c, now)) {
            value = now;
            return true;
        }
        // Otherwise the group's order is the preference: from exposure 4, AUTO takes 0 if the menu
        // has it, else 1, and so on. For white balance MANUAL that puts 3 ahead of 1 and 2.
        for (int v : wanted->values)
            if (offersEntry(c, v)) {
                value = v;
                return true;
            }
        fault = settingsInvalid(field + ": " + text + " is not offered now");
        return false;
    }
    double number = 0;
    if (!parseFloat(text, number)) {
        fault = settingsInvalid(field + ": '" + text + "' is not a number");
        return false;
    }
    double wanted = number;
    if (m.conversion == Conversion::Metres) wanted = number * 100.0;
    if (m.conversion == Conversion::Level) {
        if (number < 0 || number > 1 || !c.hasRange) {
            fault = settingsInvalid(field + ": " + text + " is not 0 to 1");
            return false;
        }
        // The reverse of the reading side: 0.5 in a range of 1 to 5 becomes 1 + 0.5 * 4 = 3.
        // Fractions are rounded further down.
        wanted = c.min + number * (c.max - c.min);
    }
    if (m.conversion == Conversion::Shutter) {
        // The menu entry nearest to the time asked for, within the menu's range.
        double lo = 0, hi = 0, best = -1;
        bool any = false;
        for (const sensorops::MenuEntry& e : c.entries) {
            double micros = 0;
            if (!shutterMicros(e.label, micros)) continue;
            lo = any ? std::min(lo, micros) : micros;
            hi = any ? std::max(hi, micros) : micros;
            any = true;
            if (best < 0 || fabs(micros - number) < best) {
                best = fabs(micros - number);
                value = e.value;
            }
        }
        // Clients round microseconds: a little slack at either end.
        if (!any || number < lo * 0.999 || number > hi * 1.001) {
            fault = settingsInvalid(field + ": " + text + " us is outside " + floatText(lo) + " to " + floatText(hi) +
                                    " us");
            return false;
        }
        return true;
    }
    // Number, Metres and Level values all end here. The range check comes first, because
    // valueAllowed needs an int: 1.5 metres is tested as 150.
    if (!toKeyValue(wanted, value) || !sensorops::valueAllowed(c, value)) {
        // For metres the limits are converted back, so that the fault speaks in the unit the
        // client sent.
        std::string allowed = sensorops::allowedText(c);
        if (m.conversion == Conversion::Metres && c.hasRange)
            allowed = floatText(c.min / 100.0) + " to " + floatText(c.max / 100.0);
        fault = settingsInvalid(field + ": " + text + " is not allowed (" + allowed + ")");
        return false;
    }
    return true;
}

}  // namespace

bool parseFloat(const std::string& text, double& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars does not take a leading plus sign, so it is stepped over.
    if (begin != end && *begin == '+') ++begin;
    auto r = std::from_chars(begin, end, out);
    // The whole text must be used up, so "1.5x", surrounding spaces and an empty text are refused.
    // The isfinite test is needed because from_chars also reads "inf" and "nan". Since out may
    // have been written by then, it is valid only on true.
    return r.ec == std::errc() && r.ptr == end && begin != end && std::isfinite(out);
}

std::string imagingSettingsXml(const std::vector<Control>& controls, const ImagingState& state) {
    std::vector<std::pair<const Mapping*, std::string>> rows;
    for (const auto& row : rowsNow(controls, state)) {
        std::string text;
        // A value that cannot be told is left out rather than guessed; if it is a container's
        // mode, complete then removes the whole container.
        if (settingText(*row.first, *row.second, state, text))
            rows.push_back({row.first, element("tt:" + leafOf(row.first->setting), text)});
    }
    return writeTree(complete(rows, false));
}

std::string imagingOptionsXml(const std::vector<Control>& controls, const ImagingState& state) {
    std::vector<std::pair<const Mapping*, std::string>> rows;
    for (const auto& row : rowsNow(controls, state)) {
        std::string xml = optionXml(*row.first, *row.second);
        // An empty result must not be added, because complete would count the mode as present and
        // keep a container without it.
        if (!xml.empty()) rows.push_back({row.first, xml});
    }
    return writeTree(complete(rows, true));
}

bool readImagingSettings(xmlNodePtr settings, const std::vector<Control>& controls, const ImagingState& state,
                         std::vector<std::pair<u32, int>>& values, Fault& fault, const CurrentValue& current) {
    std::vector<std::pair<std::string, xmlNodePtr>> leaves;
    collectLeaves(settings, "", leaves);
    // The same selection as for reading, so a field whose control is missing, or WDR where it is
    // not offered, is refused as not offered.
    auto rows = rowsNow(controls, state);
    for (const auto& leaf : leaves) {
        std::string text = textOf(leaf.second);
        const Mapping* mapping = nullptr;
        const Control* control = nullptr;
        for (const auto& row : rows)
            if (leaf.first == row.first->setting) {
                mapping = row.first;
                control = row.second;
            }
        if (mapping == nullptr) {
            // An empty container (an Extension) asks for nothing.
            if (text.empty()) continue;
            // Refusing an unknown field that carries text tells the client that it would have had
            // no effect.
            fault = settingsInvalid(leaf.first + " is not offered by this camera");
            return false;
        }
        int value = 0;
        // Stops at the first refusal. Pairs from earlier fields are then already in values, so the
        // caller must not apply them when the result is false.
        if (!readField(*mapping, *control, state, current, text, value, fault)) return false;
        // Pairs are added in the order of the request, and a field given twice adds two. Modes are
        // not required here: a Set may carry a gain alone.
        values.push_back({mapping->key, value});
    }
    return true;
}

}  // namespace onvif
