#include "ControlCatalog.h"

#include <ctype.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>

#include <tinyxml.h>

#include "ControlRules.h"
#include "KeyNames.h"
#include "SchemeFile.h"

namespace sensorops {

namespace {

// Numbers of the style are read as the library reads them (atoi).
int32_t leadingInt(const char* text) { return text != nullptr ? static_cast<int32_t>(atoi(text)) : 0; }

// A present attribute without a leading number still counts as given and yields 0; only an absent
// one returns false and leaves value as it was.
bool readIntAttribute(const TiXmlElement& element, const char* name, int32_t& value) {
    const char* text = element.Attribute(name);
    if (text == nullptr) return false;
    value = leadingInt(text);
    return true;
}

std::string textAttribute(const TiXmlElement& element, const char* name) {
    const char* text = element.Attribute(name);
    return text != nullptr ? text : "";
}

bool isLabel(const std::string& label, const char* word) { return strcasecmp(label.c_str(), word) == 0; }

// A menu of exactly Off (0) and On (1).
bool looksBoolean(const std::vector<MenuEntry>& entries) {
    return entries.size() == 2 && entries[0].value == 0 && entries[1].value == 1 && isLabel(entries[0].label, "Off") &&
           isLabel(entries[1].label, "On");
}

std::vector<MenuEntry> readEntries(const TiXmlElement& element) {
    std::vector<MenuEntry> entries;
    for (const TiXmlElement* item = element.FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
        int32_t index = 0;
        if (!readIntAttribute(*item, "index", index)) continue;
        entries.push_back(MenuEntry{index, textAttribute(*item, "label")});
    }
    return entries;
}

// An element is a menu by its type or by one direct child with an index. A combo whose items are
// all gone therefore stays a menu without entries and does not become an integer that takes any
// value.
bool isMenuElement(const TiXmlElement& element) {
    std::string type = textAttribute(element, "type");
    if (type == "combo" || type == "menu" || type == "select") return true;
    for (const TiXmlElement* item = element.FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
        if (item->Attribute("index") != nullptr) return true;
    return false;
}

void readRange(const TiXmlElement& element, Control& control) {
    if (control.type != ControlType::Integer) {
        control.hasRange = !control.entries.empty();
        for (const MenuEntry& entry : control.entries) {
            // The first entry seeds both bounds, so the initial 0 does not leak in: entries 3, 5
            // and 4 give min 3 and max 5, where a start from 0 would give min 0.
            if (&entry == &control.entries.front() || entry.value < control.min) control.min = entry.value;
            if (&entry == &control.entries.front() || entry.value > control.max) control.max = entry.value;
        }
        return;
    }
    int32_t min = 0, max = 0, step = 0;
    // One bound alone makes no range; min and max then keep their defaults and valueAllowed
    // accepts any value.
    control.hasRange = readIntAttribute(element, "min", min) && readIntAttribute(element, "max", max);
    if (control.hasRange) {
        control.min = min;
        control.max = max;
    }
    // A step of 0 or below is dropped, which keeps valueAllowed from dividing by zero.
    if (readIntAttribute(element, "step", step) && step > 0) {
        control.hasStep = true;
        control.step = step;
    }
}

const KeyVal* findRecord(const std::vector<KeyVal>& table, u32 key) {
    for (const KeyVal& kv : table)
        if (kv.key == key) return &kv;
    return nullptr;
}

bool holdsKey(const std::vector<Control>& controls, u32 key) {
    for (const Control& c : controls)
        if (c.key == key) return true;
    return false;
}

struct Walk {
    const CatalogSource& source;
    std::vector<Control>& controls;
    const std::vector<u32>* wanted = nullptr;  // null: every key

    // Whether the element makes a control: every one, or the first of a
    // wanted key.
    bool takes(const TiXmlElement& element) const {
        if (wanted == nullptr) return true;
        u32 key = static_cast<u32>(leadingInt(element.Attribute("id")));
        return std::find(wanted->begin(), wanted->end(), key) != wanted->end() && !holdsKey(controls, key);
    }
    bool done() const { return wanted != nullptr && controls.size() == wanted->size(); }
};

struct Tab {
    std::string key, name;
};

Control makeControl(const Walk& walk, const TiXmlElement& element, const Tab& tab) {
    Control c;
    c.key = static_cast<u32>(leadingInt(element.Attribute("id")));
    const char* name = keyName(c.key);
    c.keyName = name != nullptr ? name : "";
    c.label = textAttribute(element, "name");
    c.tab = tab.key;
    c.tabName = tab.name;
    c.unit = textAttribute(element, "unit");
    c.defaultValue = leadingInt(element.Attribute("value"));
    // The order matters from here on: readRange looks at the type and the entries, and
    // valueAllowed at the end looks at the range.
    if (isMenuElement(element)) {
        c.entries = readEntries(element);
        c.type = looksBoolean(c.entries) ? ControlType::Boolean : ControlType::Menu;
    }
    readRange(element, c);
    const std::vector<int32_t>& dyn = walk.source.dynamicCommands;
    c.dynamic = std::find(dyn.begin(), dyn.end(), static_cast<int32_t>(c.key)) != dyn.end();
    if (const KeyVal* kv = findRecord(walk.source.current, c.key)) {
        c.hasValue = true;
        c.value = kv->value;
    }
    // Stored records count only when hasStored is set, as readSchemeRecords leaves what it could
    // read of a damaged file in its list.
    if (walk.source.hasStored) {
        if (const KeyVal* kv = findRecord(walk.source.stored, c.key)) {
            c.hasStored = true;
            c.stored = kv->value;
        }
    }
    c.unsaved = c.hasValue && c.hasStored && c.value != c.stored;
    c.outOfRange = c.hasValue && !valueAllowed(c, c.value);
    return c;
}

// Pre-order, every depth, as the factory table is built.
void walkElement(const Walk& walk, const TiXmlElement& element, Tab tab) {
    if (element.Attribute("key") != nullptr && element.Attribute("id") == nullptr)
        tab = Tab{textAttribute(element, "key"), textAttribute(element, "name")};
    if (element.Attribute("id") != nullptr && element.Attribute("value") != nullptr && walk.takes(element))
        walk.controls.push_back(makeControl(walk, element, tab));
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr && !walk.done();
         child = child->NextSiblingElement())
        walkElement(walk, *child, tab);
}

std::string keyText(u32 key) {
    const char* name = keyName(key);
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%x", key);
    return name != nullptr ? std::string(name) + " (" + buf + ")" : std::string(buf);
}

}  // namespace

const char* controlTypeName(ControlType type) {
    switch (type) {
    case ControlType::Menu: return "menu";
    case ControlType::Boolean: return "boolean";
    case ControlType::Integer: break;
    }
    return "integer";
}

namespace {

bool parseStyle(const std::string& style, TiXmlDocument& doc, std::string& error) {
    doc.Parse(style.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A text can parse without an error and still hold no element, so the root is tested too; the
    // callers dereference it at once.
    if (doc.Error() || doc.RootElement() == nullptr) {
        error = doc.Error() && doc.ErrorDesc() != nullptr ? doc.ErrorDesc() : "no element";
        return false;
    }
    return true;
}

}  // namespace

bool buildCatalog(const CatalogSource& source, std::vector<Control>& controls, std::string& error) {
    controls.clear();
    TiXmlDocument doc;
    if (!parseStyle(source.style, doc, error)) return false;
    walkElement(Walk{source, controls}, *doc.RootElement(), Tab());
    // Needs the whole list, because the item that decides whether another is active may come later
    // in the style.
    markInactive(controls);
    return true;
}

bool buildCatalog(CatalogSource& source, const std::function<void(const std::vector<u32>&, CatalogSource&)>& complete,
                  std::vector<Control>& controls, std::string& error) {
    controls.clear();
    TiXmlDocument doc;
    if (!parseStyle(source.style, doc, error)) return false;
    walkElement(Walk{source, controls}, *doc.RootElement(), Tab());
    std::vector<u32> keys;
    for (const Control& c : controls) keys.push_back(c.key);
    // Swapping with an empty vector gives the first walk's memory back before complete runs; clear
    // would keep the capacity.
    std::vector<Control>().swap(controls);
    complete(keys, source);
    walkElement(Walk{source, controls}, *doc.RootElement(), Tab());
    markInactive(controls);
    return true;
}

bool buildControls(const std::string& style, const std::vector<u32>& keys, std::vector<Control>& controls,
                   std::string& error) {
    controls.clear();
    TiXmlDocument doc;
    if (!parseStyle(style, doc, error)) return false;
    // Each key once: the walk ends when every one has its control.
    std::vector<u32> wanted;
    for (u32 key : keys)
        if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) wanted.push_back(key);
    CatalogSource source;
    Walk walk{source, controls, &wanted};
    walkElement(walk, *doc.RootElement(), Tab());
    return true;
}

namespace {

// Lower-case words of a text, split at everything but letters and digits.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        unsigned char u = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up belong to words, so UTF-8 letters outside ASCII do not split a label;
        // "1/50" becomes the words 1 and 50. The unsigned char is needed because isalnum and
        // tolower are undefined for most negative values.
        if (isalnum(u) || u >= 0x80) {
            word += static_cast<char>(tolower(u));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Order and repeats play no part, but words must match whole: "position zoom" fits the label Zoom
// position, "pos" does not.
bool holdsEvery(const std::vector<std::string>& label, const std::vector<std::string>& wanted) {
    for (const std::string& w : wanted)
        if (std::find(label.begin(), label.end(), w) == label.end()) return false;
    return true;
}

std::string controlName(const Control& c) {
    return (c.keyName.empty() ? keyText(c.key) : shortName(c.keyName.c_str())) + " (" + c.label + ")";
}

}  // namespace

const Control* findByLabel(const std::vector<Control>& controls, const std::string& words, std::string& error) {
    std::vector<std::string> wanted = wordsOf(words);
    // Without this test a text of separators alone would fit any label, since holdsEvery is true
    // for an empty list.
    if (wanted.empty()) {
        error = "no key named";
        return nullptr;
    }
    std::vector<const Control*> found;
    // An exact match wins over labels that merely contain the words: with Shutter and Fixed
    // shutter in the list, "shutter" picks the first. If two labels match exactly, the earlier
    // control is returned without an error.
    for (const Control& c : controls)
        if (wordsOf(c.label) == wanted) return &c;
    for (const Control& c : controls)
        if (holdsEvery(wordsOf(c.label), wanted)) found.push_back(&c);
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        error = "unknown key '" + words + "' (see 'sensorctl keys')";
        return nullptr;
    }
    std::string names;
    for (size_t i = 0; i < found.size(); ++i) names += (i ? ", " : "") + controlName(*found[i]);
    error = "'" + words + "' names " + std::to_string(found.size()) + " controls: " + names + "; give one of them";
    return nullptr;
}

bool entryByLabel(const Control& control, const std::string& words, int32_t& value) {
    std::vector<std::string> wanted = wordsOf(words);
    // An empty list must be refused, or it would equal the words of an entry without a label and
    // select that one.
    if (wanted.empty() || control.type == ControlType::Integer) return false;
    for (const MenuEntry& e : control.entries) {
        // Unlike findByLabel this asks for all the words of a label, so "shutter" does not select
        // Shutter priority.
        if (wordsOf(e.label) != wanted) continue;
        value = e.value;
        return true;
    }
    return false;
}

const Control* findControl(const std::vector<Control>& controls, u32 key) {
    for (const Control& c : controls)
        if (c.key == key) return &c;
    return nullptr;
}

bool valueAllowed(const Control& control, int32_t value) {
    // Choices are compared one by one and not by min and max, so gaps stay closed: entries 0 and 2
    // do not allow 1.
    if (control.type != ControlType::Integer) {
        for (const MenuEntry& entry : control.entries)
            if (entry.value == value) return true;
        return false;
    }
    if (!control.hasRange) return true;
    if (value < control.min || value > control.max) return false;
    // Steps count from min, not from 0: with min 5 and step 10, 25 passes (20 % 10 is 0) and 20
    // fails (15 % 10 is 5). The difference is taken in 64 bits because it can exceed 32, as from
    // -2000000000 to 2000000000.
    if (control.hasStep && (static_cast<int64_t>(value) - control.min) % control.step != 0) return false;
    return true;
}

std::string allowedText(const Control& control) {
    if (control.type != ControlType::Integer) {
        if (control.entries.empty()) return "no value";
        std::string text;
        for (const MenuEntry& entry : control.entries) {
            if (!text.empty()) text += ", ";
            text += std::to_string(entry.value);
            if (!entry.label.empty()) text += " (" + entry.label + ")";
        }
        return text;
    }
    if (!control.hasRange) return "any value";
    std::string text = std::to_string(control.min) + " to " + std::to_string(control.max);
    if (control.hasStep && control.step != 1) text += " in steps of " + std::to_string(control.step);
    return text;
}

std::string entryLabel(const Control& control, int32_t value) {
    for (const MenuEntry& entry : control.entries)
        if (entry.value == value) return entry.label;
    return "";
}

const char kOlderOrderNote[] =
    "holds its records in an older order, which the controller reads whole; 'flush' rewrites it in the table's "
    "order, nothing lost";

bool readSchemeRecords(const std::string& bytes, const std::vector<KeyVal>& table, std::vector<KeyVal>& records,
                       std::string& fault, bool* olderOrder) {
    records.clear();
    fault.clear();
    if (olderOrder != nullptr) *olderOrder = false;
    // Sized once: every start reads each scheme file this way.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    records.resize(bytes.size() / SNS_SCHEME_RECORD_BYTES);
    for (size_t i = 0; i < records.size(); ++i) records[i] = snsDecodeSchemeRecord(data + i * SNS_SCHEME_RECORD_BYTES);
    std::vector<u32> keys(table.size());
    for (size_t i = 0; i < table.size(); ++i) keys[i] = table[i].key;
    SnsSchemeCheck check = snsCheckSchemeRecords(bytes.size(), records.data(), keys.data(), keys.size());
    switch (check.fault) {
    case SNS_SCHEME_SOUND: return true;
    case SNS_SCHEME_OLDER_ORDER:
        snsOrderSchemeRecords(records.data(), static_cast<u32>(records.size()), [&](u32 i) { return keys[i]; });
        if (olderOrder != nullptr) *olderOrder = true;
        return true;
    case SNS_SCHEME_SIZE_BAD:
        fault = std::to_string(bytes.size()) + " bytes, " + std::to_string(table.size() * SNS_SCHEME_RECORD_BYTES) +
                " expected (" + std::to_string(table.size()) + " records of " +
                std::to_string(SNS_SCHEME_RECORD_BYTES) + " bytes)";
        break;
    case SNS_SCHEME_KEY_BAD:
        fault = "record " + std::to_string(check.record) + " holds key " + keyText(records[check.record].key) +
                ", the table has " + keyText(table[check.record].key) + " there";
        break;
    }
    return false;
}

}  // namespace sensorops
