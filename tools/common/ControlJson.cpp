/*
 * Turns controls into JSON and reads them back, field by field. Going out, catalogToJson gathers
 * what controlToJson makes of each control; coming in, catalogFromJson hands each entry to
 * controlFromJson, which goes through the small read helpers and stops at the first that fails.
 * Optional members are written only when they hold something, and on reading their presence sets
 * the matching has flag. The two directions must change together, since a member the writer drops
 * and the reader demands would break the round trip.
 */
#include "ControlJson.h"

#include <stdint.h>

#include "KeyNames.h"

namespace sensorops {

// The inactive flag is derived from the reason text, so the two cannot disagree. The reader takes
// the text alone and passes over this flag.
std::vector<std::string> controlFlags(const Control& control) {
    std::vector<std::string> flags;
    if (control.dynamic) flags.push_back("dynamic");
    if (control.unsaved) flags.push_back("unsaved");
    if (control.outOfRange) flags.push_back("out-of-range");
    if (!control.inactive.empty()) flags.push_back("inactive");
    return flags;
}

nlohmann::json controlToJson(const Control& c) {
    nlohmann::json j;
    j["key"] = c.key;
    j["name"] = c.keyName;
    j["short"] = c.keyName.empty() ? std::string() : shortName(c.keyName.c_str());
    j["label"] = c.label;
    j["tab"] = c.tab;
    j["tabName"] = c.tabName;
    if (!c.inactive.empty()) j["inactive"] = c.inactive;
    j["type"] = controlTypeName(c.type);
    if (c.hasRange) {
        j["min"] = c.min;
        j["max"] = c.max;
    }
    if (c.hasStep) j["step"] = c.step;
    j["default"] = c.defaultValue;
    if (c.hasValue) j["value"] = c.value;
    if (c.hasStored) j["stored"] = c.stored;
    if (!c.unit.empty()) j["unit"] = c.unit;
    // Written even when no flag holds, as an empty list, because controlFromJson refuses an entry
    // without it.
    j["flags"] = controlFlags(c);
    if (c.type != ControlType::Integer) {
        // Starting from an explicit array keeps a menu without choices as [] in the output; a
        // plain json value would stay null, which readMenu refuses.
        nlohmann::json menu = nlohmann::json::array();
        for (const MenuEntry& e : c.entries) menu.push_back({{"value", e.value}, {"label", e.label}});
        j["menu"] = menu;
    }
    return j;
}

nlohmann::json catalogToJson(const std::vector<Control>& controls) {
    nlohmann::json list = nlohmann::json::array();
    for (const Control& c : controls) list.push_back(controlToJson(c));
    return list;
}

namespace {

// The type is tested before the number is taken, since get throws on a text or an object. The
// bounds are compared as long long, so 2147483648 is refused instead of wrapping to a negative
// value. A number written as 5.0 is a float to the library and is refused too.
bool readInt32(const nlohmann::json& j, const char* field, int32_t& out, std::string& error) {
    auto it = j.find(field);
    if (it == j.end() || !it->is_number_integer() || it->get<long long>() < INT32_MIN ||
        it->get<long long>() > INT32_MAX) {
        error = std::string("'") + field + "' missing or not a 32-bit integer";
        return false;
    }
    out = static_cast<int32_t>(it->get<long long>());
    return true;
}

// An optional field: absent leaves has false.
bool readOptionalInt32(const nlohmann::json& j, const char* field, bool& has, int32_t& out, std::string& error) {
    // Only absence is forgiven: a member that is present but null, a text or too large fails like
    // a required one.
    has = j.contains(field);
    return !has || readInt32(j, field, out, error);
}

// With required false an absent member leaves out as it was, so the caller's default stands; a
// member of another type still fails.
bool readText(const nlohmann::json& j, const char* field, std::string& out, std::string& error, bool required = true) {
    auto it = j.find(field);
    if (it == j.end() && !required) return true;
    if (it == j.end() || !it->is_string()) {
        error = std::string("'") + field + "' missing or not a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Compares with the names controlTypeName gives, so writer and reader share one set of words.
bool readType(const std::string& name, ControlType& type) {
    for (ControlType t : {ControlType::Integer, ControlType::Menu, ControlType::Boolean})
        if (name == controlTypeName(t)) {
            type = t;
            return true;
        }
    return false;
}

// Appends to c.entries without clearing them, which relies on controlFromJson having reset the
// control first.
bool readMenu(const nlohmann::json& j, Control& c, std::string& error) {
    auto menu = j.find("menu");
    if (menu == j.end() || !menu->is_array()) {
        error = "'menu' missing or not a list";
        return false;
    }
    for (const nlohmann::json& e : *menu) {
        MenuEntry entry;
        if (!e.is_object() || !readInt32(e, "value", entry.value, error) || !readText(e, "label", entry.label, error))
            return false;
        c.entries.push_back(entry);
    }
    return true;
}

}  // namespace

bool controlFromJson(const nlohmann::json& j, Control& c, std::string& error) {
    // Members the entry leaves out must read as the defaults, such as step 1 and no entries, even
    // when the caller passes a control used before.
    c = Control();
    if (!j.is_object()) {
        error = "an entry is not an object";
        return false;
    }
    int32_t key = 0;
    std::string type;
    if (!readInt32(j, "key", key, error) || key < 0 || !readText(j, "name", c.keyName, error) ||
        !readText(j, "label", c.label, error) || !readText(j, "tab", c.tab, error) ||
        !readText(j, "tabName", c.tabName, error, false) || !readText(j, "inactive", c.inactive, error, false) ||
        !readText(j, "type", type, error) || !readText(j, "unit", c.unit, error, false))
        return false;
    c.key = static_cast<u32>(key);
    if (!readType(type, c.type)) {
        error = "unknown type '" + type + "'";
        return false;
    }
    bool hasMax = false;
    // "min" sets hasRange for the moment and "max" a flag of its own; the next step joins them. An
    // entry with only "min": 0 ends with hasRange false, though c.min holds the 0.
    if (!readOptionalInt32(j, "min", c.hasRange, c.min, error) || !readOptionalInt32(j, "max", hasMax, c.max, error) ||
        !readOptionalInt32(j, "step", c.hasStep, c.step, error) || !readInt32(j, "default", c.defaultValue, error) ||
        !readOptionalInt32(j, "value", c.hasValue, c.value, error) ||
        !readOptionalInt32(j, "stored", c.hasStored, c.stored, error))
        return false;
    c.hasRange = c.hasRange && hasMax;
    // An integer's "menu", if there is one, is ignored.
    if (c.type != ControlType::Integer && !readMenu(j, c, error)) return false;
    auto flags = j.find("flags");
    if (flags == j.end() || !flags->is_array()) {
        error = "'flags' missing or not a list";
        return false;
    }
    // Unknown flags are skipped without error, so a server may send more of them than this reader
    // knows.
    for (const nlohmann::json& f : *flags) {
        if (f == "dynamic")
            c.dynamic = true;
        else if (f == "unsaved")
            c.unsaved = true;
        else if (f == "out-of-range")
            c.outOfRange = true;
    }
    return true;
}

bool catalogFromJson(const nlohmann::json& list, std::vector<Control>& controls, std::string& error) {
    controls.clear();
    if (!list.is_array()) {
        error = "the controls are not a list";
        return false;
    }
    for (const nlohmann::json& entry : list) {
        Control c;
        if (!controlFromJson(entry, c, error)) {
            // Counts from 1: when the third entry fails, two controls are held and the message
            // begins "control 3: ". Those two stay in the list although the result is false.
            error = "control " + std::to_string(controls.size() + 1) + ": " + error;
            return false;
        }
        controls.push_back(c);
    }
    return true;
}

}  // namespace sensorops
