/*
 * Turns scheme tables into JSON text and reads such text back under strict checks.
 * readSettingsText parses with a DuplicateFinder listening, checks the top fields, and hands each
 * entry to readScheme, which builds a table in the order of the controls and ends in
 * checkSchemeTable. The first fault ends the reading with a refusal, and the caller's list is then
 * empty, so a half-read file cannot be applied by mistake.
 */
#include "SettingsFile.h"

#include <set>

#include <nlohmann/json.hpp>

#include "ISensorController.h"
#include "KeyNames.h"
#include "LocalOperations.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace sensorops {

const char kSettingsFormat[] = "sensor-settings";

namespace {

const char* const kTopFields[] = {"format", "version", "schemes"};
const char* const kSchemeFields[] = {"scheme", "values"};

Outcome invalid(const std::string& reason) { return Outcome::refusal(Fault::Invalid, reason); }

std::string schemePlace(int scheme) { return "scheme " + std::to_string(scheme) + ": "; }

// Gives the first unknown field in name order, since json keeps its keys sorted, or "" when all
// are known.
template <size_t N>
std::string unknownField(const json& object, const char* const (&known)[N]) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const char* k : known) found = found || it.key() == k;
        if (!found) return it.key();
    }
    return "";
}

// Keys given twice in one object, which a JSON reader would quietly
// merge: the first one, with the scheme it is in ("" outside the schemes).
struct DuplicateFinder {
    // One set of seen keys for each object still open, the innermost last, so the same key in two
    // different objects is no duplicate.
    std::vector<std::set<std::string>> open;
    std::string topKey;  // the field of the document being read
    int scheme = -1;     // the entry of "schemes" being read
    std::string first, place;
    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
            // The document opens at depth 0 and its array is at 1, so an entry opens at depth 2;
            // the first one raises scheme from -1 to 0. The entry's own keys then come at depth 3
            // and those inside "values" at 4.
            if (depth == 2 && topKey == "schemes") ++scheme;
        }
        if (event == json::parse_event_t::object_end && !open.empty()) open.pop_back();
        if (event != json::parse_event_t::key || open.empty()) return true;
        std::string key = parsed.get<std::string>();
        if (depth == 1) topKey = key;
        if (!open.back().insert(key).second && first.empty()) {
            first = key;
            place = depth > 2 && topKey == "schemes" ? schemePlace(scheme) : "";
        }
        // True keeps the element in the parsed document; false would make the parser drop it. A
        // duplicate therefore does not stop the parse, and readSettingsText refuses it afterwards.
        return true;
    }
};

// nlohmann's message without its "[json.exception...] " head.
std::string parseFault(const std::string& what) {
    size_t end = what.find("] ");
    return end == std::string::npos ? what : what.substr(end + 2);
}

bool readValue(const json& v, int32_t& out) {
    if (!v.is_number_integer()) return false;
    // The parser holds non-negative integers as unsigned, and these are compared as such before
    // any conversion: read as signed, 18446744073709551615 would turn into -1 and pass. A number
    // such as 50.0 is a float and was refused above.
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > 2147483647ULL) return false;
    } else if (v.get<long long>() < -2147483648LL || v.get<long long>() > 2147483647LL) {
        return false;
    }
    out = static_cast<int32_t>(v.get<long long>());
    return true;
}

Outcome readScheme(int index, const json& entry, const std::vector<Control>& controls, std::vector<KeyVal>& table) {
    std::string place = schemePlace(index);
    if (!entry.is_object()) return invalid("schemes[" + std::to_string(index) + "] is not an object");
    std::string unknown = unknownField(entry, kSchemeFields);
    if (!unknown.empty()) return invalid(place + "unknown field '" + unknown + "' (a scheme has scheme and values)");
    auto number = entry.find("scheme");
    if (number == entry.end() || !number->is_number_integer() || number->get<long long>() != index)
        return invalid("schemes[" + std::to_string(index) + "]: 'scheme' must be " + std::to_string(index) +
                       " (the schemes in order, from 0)");
    auto values = entry.find("values");
    if (values == entry.end() || !values->is_object())
        return invalid(place + "'values' must be an object of \"KEY\": VALUE");
    std::vector<bool> given(controls.size(), false);
    // The table is laid out in control order beforehand, so the order of keys in the file does not
    // matter. given marks the rows filled, because the preset 0 looks the same as a value of 0
    // from the file.
    table.assign(controls.size(), KeyVal{0, 0});
    for (size_t i = 0; i < controls.size(); ++i) table[i].key = controls[i].key;
    for (auto it = values->begin(); it != values->end(); ++it) {
        u32 key = 0;
        std::string error;
        // controls.size() stands for not found, both for text that is no key and for a key this
        // device's table lacks.
        size_t pos = controls.size();
        if (parseKey(it.key(), key, error))
            for (size_t i = 0; i < controls.size() && pos == controls.size(); ++i)
                if (controls[i].key == key) pos = i;
        if (pos == controls.size())
            return invalid(place + "unknown key '" + it.key() + "' (not a parameter of the scheme table)");
        // DuplicateFinder compares spellings only; two different spellings that parse to the same
        // key meet here.
        if (given[pos]) return invalid(place + keyLabel(key) + " given twice ('" + it.key() + "')");
        if (!readValue(*it, table[pos].value))
            return invalid(place + keyLabel(key) + ": the value must be an integer of 32 bits");
        given[pos] = true;
    }
    for (size_t i = 0; i < controls.size(); ++i)
        if (!given[i])
            return invalid(place + keyLabel(controls[i].key) + " is missing (every key of the table is needed)");
    return checkSchemeTable(index, table, controls);
}

}  // namespace

std::string settingsText(const std::vector<std::vector<KeyVal>>& schemes) {
    // ordered_json keeps the order of insertion, which puts format first and the keys in table
    // order; plain json would sort them by name.
    ordered_json doc;
    doc["format"] = kSettingsFormat;
    doc["version"] = kSettingsVersion;
    doc["schemes"] = ordered_json::array();
    for (size_t i = 0; i < schemes.size(); ++i) {
        ordered_json values = ordered_json::object();
        for (const KeyVal& kv : schemes[i]) values[keyLabel(kv.key)] = kv.value;
        ordered_json entry;
        entry["scheme"] = i;
        entry["values"] = values;
        doc["schemes"].push_back(entry);
    }
    return doc.dump(2) + "\n";
}

Window windowOfTable(const std::vector<KeyVal>& table) {
    // The slots are the key's distance from KEY_SCHEME_ENABLE: enabled, start hour, start minute,
    // end hour, end minute. This needs the five key numbers to be consecutive and in that order.
    // If a key occurs twice the first row counts, and if one is absent known is false and its slot
    // stays 0.
    int32_t v[5] = {0, 0, 0, 0, 0};
    bool found[5] = {false, false, false, false, false};
    for (const KeyVal& kv : table)
        if (kv.key >= KEY_SCHEME_ENABLE && kv.key <= KEY_SCHEME_END_MIN && !found[kv.key - KEY_SCHEME_ENABLE]) {
            v[kv.key - KEY_SCHEME_ENABLE] = kv.value;
            found[kv.key - KEY_SCHEME_ENABLE] = true;
        }
    Window w;
    w.known = found[0] && found[1] && found[2] && found[3] && found[4];
    w.enabled = v[0] != 0;
    w.startHour = v[1];
    w.startMinute = v[2];
    w.endHour = v[3];
    w.endMinute = v[4];
    return w;
}

int windowCode(const Window& w) {
    // As the library reckons it: hours and minutes taken unsigned.
    auto time = [](int32_t hour, int32_t minute) {
        // 08:30 becomes 830. A negative part wraps to a huge number and so fails the limit below,
        // and 64 bits are needed because such an hour times 100 would overflow 32.
        return static_cast<uint64_t>(static_cast<u32>(hour)) * 100 + static_cast<u32>(minute);
    };
    uint64_t start = time(w.startHour, w.startMinute), end = time(w.endHour, w.endMinute);
    if (start > 2400) return SNS_WINDOW_START_BAD;
    if (end > 2400) return SNS_WINDOW_END_BAD;
    // The start must be strictly earlier: 22:00 to 06:00 compares 2200 with 600 and is refused, as
    // is a window of no length. enabled plays no part, so a disabled window is held to the same
    // rule.
    return start < end ? SNS_SUCCESS : SNS_WINDOW_ORDER_BAD;
}

Outcome checkSchemeTable(int scheme, const std::vector<KeyVal>& table, const std::vector<Control>& controls) {
    std::string place = schemePlace(scheme);
    for (const KeyVal& kv : table) {
        ValueRefusal r = checkValue(controls, kv.key, kv.value);
        if (r.check == ValueCheck::None) continue;
        Outcome o = invalid(place + valueRefusalText(r));
        // The refusal travels along in structured form, beside the text, for callers that need the
        // key and the check.
        o.value = r;
        return o;
    }
    Window w = windowOfTable(table);
    // A table without all five window keys has no window to judge and passes this step.
    int code = w.known ? windowCode(w) : SNS_SUCCESS;
    if (code != SNS_SUCCESS) return invalid(place + windowRefusal(code, "window " + spanText(w)) + windowAdvice(w));
    return Outcome();
}

Outcome readSettingsText(const std::string& text, const std::vector<Control>& controls, int schemeSum,
                         std::vector<std::vector<KeyVal>>& schemes) {
    schemes.clear();
    DuplicateFinder duplicates;
    json doc;
    try {
        // parse takes its callback by value; without std::ref the findings would go into a copy
        // and duplicates would stay empty.
        doc = json::parse(text, std::ref(duplicates));
    } catch (const json::parse_error& e) {
        return invalid("not JSON: " + parseFault(e.what()));
    }
    if (!duplicates.first.empty())
        return invalid(duplicates.place + "'" + duplicates.first + "' is given twice in one object");
    if (!doc.is_object()) return invalid("not a settings file (a JSON object with format, version and schemes)");
    auto format = doc.find("format");
    // The type is tested before get, which throws on another type, and only parse errors are
    // caught here.
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kSettingsFormat)
        return invalid(std::string("not a settings file: 'format' must be \"") + kSettingsFormat + "\"");
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return invalid("'version' must be an integer (this sensorctl reads version " +
                       std::to_string(kSettingsVersion) + ")");
    // Tested before the unknown fields, so a file of another version is refused for its version
    // and not for a field it may have.
    if (version->get<long long>() != kSettingsVersion)
        return invalid("version " + version->dump() + " is not one this sensorctl reads (version " +
                       std::to_string(kSettingsVersion) + ")");
    std::string unknown = unknownField(doc, kTopFields);
    if (!unknown.empty())
        return invalid("unknown field '" + unknown + "' (a settings file has format, version and schemes)");
    auto list = doc.find("schemes");
    if (list == doc.end() || !list->is_array()) return invalid("'schemes' must be an array of schemes");
    if (list->size() != static_cast<size_t>(schemeSum))
        return invalid("the file holds " + std::to_string(list->size()) + " schemes, the device has " +
                       std::to_string(schemeSum));
    // With no controls, entries with empty values would pass unchecked. The fault is Failed, not
    // Invalid, because the file is not to blame.
    if (controls.empty())
        return Outcome::refusal(Fault::Failed, "the device's table has no keys: nothing can be checked");
    for (int i = 0; i < schemeSum; ++i) {
        std::vector<KeyVal> table;
        Outcome o = readScheme(i, (*list)[static_cast<size_t>(i)], controls, table);
        if (!o.ok()) {
            // Drops the schemes already read, so the caller gets all of them or none.
            schemes.clear();
            return o;
        }
        schemes.push_back(table);
    }
    return Outcome();
}

}  // namespace sensorops
