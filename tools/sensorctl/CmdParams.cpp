// get, set, all, restore and restore-last.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "Suggest.h"

namespace sensorctl {

namespace {

// A key of a pair text, which is a number there.
bool pairKey(int32_t number, u32& key, std::string& error) {
    // Negative numbers are turned away here, so parseKey is handed plain decimal digits only.
    if (number < 0) {
        error = "unknown key " + std::to_string(number);
        return false;
    }
    return parseKey(std::to_string(number), key, error);
}

// Turns "(34,60)(2353,40)" into two settings, 34 to 60 and 2353 to 40. Each one gets its own group
// as text, so that a later message names that group and not the whole argument. On a bad key the
// settings read before it stay in the vector, so the caller must drop it on failure.
int readPairText(const std::string& text, std::vector<Setting>& settings) {
    std::vector<Pair> pairs;
    if (!parsePairText(text, pairs))
        return usageError("set", "malformed pair text '" + text + "' (expected groups such as (34,60)(2353,40))");
    for (const Pair& p : pairs) {
        Setting s{0, p.value, "(" + std::to_string(p.key) + "," + std::to_string(p.value) + ")", "", ""};
        std::string error;
        if (!pairKey(p.key, s.key, error)) return usageError("set", "in '" + text + "': " + error);
        settings.push_back(s);
    }
    return EXIT_OK;
}

// An optional sign and decimal digits only: a number, however large.
bool looksLikeInteger(const std::string& text) {
    // The sign moves the start of the digits to 1. A lone "-" is then no longer than its sign and
    // is not a number; empty text fails the same way, as text[0] reads the terminating null.
    size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Words that may be a label: they start with a letter, and hold letters,
// digits, spaces and the punctuation of labels. A number is never one.
bool mayBeLabel(const std::string& text) {
    // The cast matters: isalpha takes the value of an unsigned char, and a plain char may be
    // negative for bytes above 0x7f.
    if (text.empty() || !isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char ch : text) {
        unsigned char u = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are let through, so labels with UTF-8 letters after the first
        // character are accepted.
        if (!isalnum(u) && u < 0x80 && strchr(" _-/().&", ch) == nullptr) return false;
    }
    return true;
}

// A menu value by its label: "Manual", "Shutter priority", "1/50".
bool mayBeEntryLabel(const std::string& text) {
    // A letter or a slash is needed somewhere. "1/50" passes by its slash, while "12.5" has
    // neither and is reported as not being a number.
    bool word = false;
    for (char ch : text) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (isalpha(u) || ch == '/') word = true;
        if (!isalnum(u) && u < 0x80 && strchr(" _-/().&", ch) == nullptr) return false;
    }
    return word;
}

// Reads one KEY=VALUE without asking the device. What parses as a key or number is final; what
// only looks like a label is kept in keyWords or valueWords, and resolveSettings must fill in key
// and value before the setting is used.
int readAssignment(const std::string& text, std::vector<Setting>& settings) {
    // The first '=' divides the text, so any further one belongs to the value.
    size_t eq = text.find('=');
    if (eq == std::string::npos) return usageError("set", "'" + text + "' is not KEY=VALUE");
    std::string keyText = text.substr(0, eq), valueText = text.substr(eq + 1);
    Setting s{0, 0, text, "", ""};
    std::string error;
    // Key syntax is tried first and the label second, so a word that is both is taken as the key.
    if (!parseKey(keyText, s.key, error)) {
        if (!mayBeLabel(keyText)) return usageError("set", "in '" + text + "': " + withKeySuggestion(keyText, error));
        s.keyWords = keyText;
    }
    // The order of the tests picks the message: an empty value first, then a number too large,
    // such as 3000000000, and only then words that cannot be a label.
    if (!parseInt32(valueText, s.value)) {
        if (valueText.empty()) return usageError("set", "in '" + text + "': no value after '='");
        if (looksLikeInteger(valueText))
            return usageError("set", "in '" + text + "': value '" + valueText +
                                         "' does not fit 32 bits (-2147483648 to 2147483647)");
        if (!mayBeEntryLabel(valueText))
            return usageError("set", "in '" + text + "': value '" + valueText + "' is not a number");
        s.valueWords = valueText;
    }
    settings.push_back(s);
    return EXIT_OK;
}

// "a,b,c" as its parts; a text without a comma as itself.
std::vector<std::string> commaList(const std::string& text) {
    // Empty parts are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty part. The
    // result thus has at least one element, and a stray comma reaches the reader of the parts
    // instead of vanishing.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

}  // namespace

// Reads every argument before anything is applied.
int readSettings(const Args& args, std::vector<Setting>& settings) {
    for (const std::string& arg : args) {
        int status = EXIT_OK;
        // Pair text must be recognised before the split at commas, because its groups hold commas
        // themselves: "(34,60)" would fall apart into "(34" and "60)".
        if (looksLikePairText(arg)) {
            status = readPairText(arg, settings);
        } else {
            for (const std::string& part : commaList(arg)) {
                status = readAssignment(part, settings);
                if (status != EXIT_OK) break;
            }
        }
        if (status != EXIT_OK) return status;
    }
    return EXIT_OK;
}

// Fills keys in the order given, with a label kept in words until resolveKeys looks it up. One
// argument can add several keys, so the count of keys may exceed the count of arguments.
int readKeys(const char* command, const Args& args, std::vector<KeyRef>& keys) {
    for (const std::string& arg : args) {
        for (const std::string& part : commaList(arg)) {
            KeyRef ref{0, ""};
            std::string error;
            if (!parseKey(part, ref.key, error)) {
                if (!mayBeLabel(part)) return usageError(command, withKeySuggestion(part, error));
                ref.words = part;
            }
            keys.push_back(ref);
        }
    }
    return EXIT_OK;
}

namespace {

// Keys and menu values given by their labels, looked up in the style as
// the controller has it now.
bool needsCatalog(const std::vector<Setting>& settings) {
    // One label among the settings is enough to need the catalog; with keys and numbers only, the
    // request to the device is spared.
    for (const Setting& s : settings)
        if (!s.keyWords.empty() || !s.valueWords.empty()) return true;
    return false;
}

// The fault is passed on unchanged and only the reason is extended, so the refusal keeps its kind
// while telling why the catalog was wanted.
int readCatalogFor(const char* command, sensorops::Operations& ops, DeviceCatalog& catalog) {
    sensorops::Outcome o = ops.catalog(catalog);
    if (!o.ok())
        return refused(command, sensorops::Outcome::refusal(o.fault, o.reason + ": labels cannot be looked up"));
    return EXIT_OK;
}

// The prefix lets set name the assignment the label came from; get and restore leave it empty. key
// is written only on success.
int resolveKey(const char* command, const std::vector<Control>& controls, const std::string& words, u32& key,
               const std::string& prefix = "") {
    std::string error;
    const Control* c = findByLabel(controls, words, error);
    if (c == nullptr) return usageError(command, prefix + withKeySuggestion(words, error));
    key = c->key;
    return EXIT_OK;
}

}  // namespace

// Replaces labels by keys in place. The catalog is fetched once for all of them, and the first
// label that fails ends the work, with later ones left unresolved.
int resolveKeys(const char* command, sensorops::Operations& ops, std::vector<KeyRef>& keys) {
    bool words = false;
    for (const KeyRef& k : keys) words = words || !k.words.empty();
    if (!words) return EXIT_OK;
    DeviceCatalog catalog;
    int status = readCatalogFor(command, ops, catalog);
    for (KeyRef& k : keys) {
        if (status != EXIT_OK) break;
        if (!k.words.empty()) status = resolveKey(command, catalog.controls, k.words, k.key);
    }
    return status;
}

int resolveSettings(sensorops::Operations& ops, std::vector<Setting>& settings) {
    if (!needsCatalog(settings)) return EXIT_OK;
    DeviceCatalog catalog;
    int status = readCatalogFor("set", ops, catalog);
    if (status != EXIT_OK) return status;
    for (Setting& s : settings) {
        // The key has to be settled first, since a value label has a meaning only among the
        // choices of that key's control.
        if (!s.keyWords.empty()) {
            status = resolveKey("set", catalog.controls, s.keyWords, s.key, "in '" + s.text + "': ");
            if (status != EXIT_OK) return status;
        }
        if (s.valueWords.empty()) continue;
        const Control* c = findControl(catalog.controls, s.key);
        // entryByLabel puts the number of the matching choice into s.value, so from here on the
        // setting looks as if it had been given as a number.
        if (c != nullptr && entryByLabel(*c, s.valueWords, s.value)) continue;
        // A missing control is tested first, which keeps allowedText from being reached with a
        // null pointer. Integers have no choices to list, so for them the message is simply that
        // the words are no number.
        std::string what = c == nullptr || c->type == ControlType::Integer
                               ? "is not a number"
                               : "is none of the choices of " + keyLabel(s.key) + ": " + allowedText(*c);
        return usageError("set", "in '" + s.text + "': value '" + s.valueWords + "' " + what);
    }
    return EXIT_OK;
}

namespace {

// The operations' refusal of a value in sensorctl's words: the setting as
// the user gave it.
int valueRefused(const std::vector<Setting>& settings, const sensorops::Outcome& o) {
    // Only a key and a value come back in the refusal, so the user's wording is found by comparing
    // both. The key alone would not do: in "brightness=60,brightness=900" it would name the first
    // setting for a fault of the second.
    const sensorops::ValueRefusal& r = o.value;
    std::string given = keyLabel(r.key) + "=" + std::to_string(r.value);
    for (const Setting& s : settings)
        if (s.key == r.key && s.value == r.value) {
            given = s.text;
            break;
        }
    int status = EXIT_OK;
    switch (r.check) {
    case sensorops::ValueCheck::OutOfRange:
        status = failure("set", given + " is out of range: " + keyLabel(r.key) + " takes " + r.allowed +
                                    " (--force sends it all the same)");
        break;
    case sensorops::ValueCheck::NotAChoice:
        status = failure("set", given + " is not one of the choices: " + keyLabel(r.key) + " takes " + r.allowed +
                                    " (--force sends it all the same)");
        break;
    case sensorops::ValueCheck::UnknownKey:
        status = failure("set", given + ": no such parameter (see 'sensorctl keys')");
        break;
    // This case returns early and so leaves out the note below, which is printed only for the
    // three kinds of refusal above.
    default: status = failure("set", o.reason + " (--force sends the values unchecked)"); return status;
    }
    note("nothing was applied");
    return status;
}

}  // namespace

// A key as v4l2-ctl spells a control: lower case, words joined by '_'.
std::string v4l2Name(u32 key) {
    const char* name = keyName(key);
    if (name == nullptr) return keyLabel(key);
    return shortName(name);
}

std::string outsideTableRemark(u32 key) {
    // Looks for a row that has a handler and whose command differs from the key, as then reading
    // and setting use different commands and the user should see both. Without a table, or without
    // such a row, the general remark is used.
    for (u32 i = 0; g_pKeyCmdMap != nullptr && i < g_nKeyCmdNum; ++i) {
        const keycmd& row = g_pKeyCmdMap[i];
        if (row.key != key || row.handler == nullptr || row.ia_cmd == key) continue;
        char text[160];
        snprintf(text, sizeof(text),
                 " (not in the scheme table: the image-algorithm library's answer to command 0x%x; set sends 0x%x)",
                 key, row.ia_cmd);
        return text;
    }
    return " (not in the scheme table: the image-algorithm library's value)";
}

namespace {

// Prints the line for one applied setting. The order of the tests counts: the factory table comes
// first, then a held value that differs from the one asked for, and only then the plain form with
// its remark.
void showApplied(const Setting& s, const sensorops::Applied& a, bool cache) {
    std::string label = keyLabel(s.key);
    if (a.factory) {
        outLine("%s = %d (%s; the factory table keeps %d: choose a user scheme to keep a value)", label.c_str(),
                s.value, a.sent ? "sent" : "already applied", a.factoryValue);
        return;
    }
    // A handler may keep another value than the one asked for (WDR while
    // the WDR item is hidden is held at 0): show what the table holds now.
    if (a.inTable && a.held != s.value) {
        // Asked for 60 while the table holds 0, this prints "= 0 (asked for 60)", with "; nothing
        // sent" added when no command went out.
        outLine("%s = %d (asked for %d%s)", label.c_str(), a.held, s.value, a.sent ? "" : "; nothing sent");
        return;
    }
    // At most one remark is shown. Already applied wins over not recorded, and that wins over not
    // being in the scheme table.
    const char* remark = "";
    if (a.alreadyApplied)
        remark = " (already applied)";
    else if (!cache)
        remark = a.sent ? " (sent, not recorded)" : " (nothing sent, not recorded)";
    else if (!a.inTable)
        remark = " (not in the scheme table: sent, never stored)";
    outLine("%s = %d%s", label.c_str(), s.value, remark);
}

}  // namespace

int checkKeys(const char* command, const Args& args, const Flags&) {
    std::vector<KeyRef> keys;
    int status = readKeys(command, args, keys);
    const Command* c = findCommand(command);
    // The keys are counted again after the split: "brightness,contrast" is one argument but two
    // keys, which a count of arguments alone would miss.
    if (status == EXIT_OK && c != nullptr && keys.size() > c->maxArgs)
        return usageError(command, "one KEY only (usage: " + std::string(c->usage) + ")");
    return status;
}

// Reads the settings only for their errors and drops the result; cmdSet reads the same arguments
// again. Labels pass here unresolved, as looking them up takes the device.
int checkSet(const char*, const Args& args, const Flags&) {
    std::vector<Setting> settings;
    return readSettings(args, settings);
}

void printValue(const Flags& flags, u32 key, const sensorops::Value& v) {
    std::string pipeline = sensorops::pipelineText(key, v);
    // --concise wins when both flags are given. Either one keeps the pipeline remark out of the
    // value line.
    bool v4l2 = flags.has("--concise") || flags.has("--v4l2");
    if (flags.has("--concise"))
        outLine("%d", v.value);
    else if (flags.has("--v4l2"))
        outLine("%s: %d", v4l2Name(key).c_str(), v.value);
    else if (!pipeline.empty())
        outLine("%s = %d (in the table; %s)", keyLabel(key).c_str(), v.value, pipeline.c_str());
    else
        outLine("%s = %d%s", keyLabel(key).c_str(), v.value, v.inTable ? "" : outsideTableRemark(key).c_str());
    // v4l2-ctl's forms stay one value a line, the table's: the difference
    // goes to standard error.
    if (v4l2 && !pipeline.empty())
        note(v4l2Name(key) + ": the table holds " + std::to_string(v.value) + "; " + pipeline);
}

int cmdGet(Context& c, const Args& args) {
    std::vector<KeyRef> keys;
    // The status is not looked at, which relies on checkKeys having accepted the same arguments
    // before.
    readKeys("get", args, keys);
    int status = resolveKeys("get", *c.ops, keys);
    if (status != EXIT_OK) return status;
    // A refused key does not end the loop: the others are still printed, and the status returned
    // is that of the last refusal.
    for (const KeyRef& ref : keys) {
        sensorops::Value v;
        sensorops::Outcome o = c.ops->get(ref.key, v);
        if (o.ok())
            printValue(c.flags, ref.key, v);
        else
            status = refused("get", o);
    }
    return status;
}

int cmdSet(Context& c, const Args& args) {
    std::vector<Setting> settings;
    readSettings(args, settings);
    // Every label is resolved before the first value is sent, so a misspelt one at the end cannot
    // leave the earlier settings applied.
    int resolved = resolveSettings(*c.ops, settings);
    if (resolved != EXIT_OK) return resolved;
    sensorops::SetFlags flags;
    flags.cache = !c.flags.has("--no-cache");
    flags.force = c.flags.has("--force");
    std::vector<KeyVal> values;
    // values keeps the order of settings, so that index i in the callback below finds the text and
    // value that belong to the applied result.
    for (const Setting& s : settings) values.push_back(KeyVal{s.key, s.value});
    // The callback refers to settings and flags in this function, so it must not be called after
    // cmdSet has returned.
    flags.applied = [&](size_t i, const sensorops::Applied& a) { showApplied(settings[i], a, flags.cache); };
    std::vector<sensorops::Applied> applied;
    // In the order given: the first refusal ends it.
    sensorops::Outcome o = c.ops->set(values, flags, applied);
    // A refused value is handled before the fault kinds, because it carries the key, value and
    // allowed range for a more exact message than o.reason.
    if (o.value.check != sensorops::ValueCheck::None) return valueRefused(settings, o);
    if (o.fault == sensorops::Fault::BadRequest) return usageError("set", o.reason);
    if (o.fault == sensorops::Fault::Unreachable) return refused("set", o);
    // Settings before the failing one may already be applied and shown, so the message speaks only
    // of those after it.
    if (!o.ok()) return failure("set", o.reason + "; nothing after it was applied");
    // Reached only when all settings went through; after a failure nothing is flushed.
    if (c.flags.has("--flush")) return flushCurrentScheme(*c.ops);
    return EXIT_OK;
}

int cmdAll(Context& c, const Args&) {
    std::string text;
    c.session.controller().getAllParameters(text);
    // --pairs prints the controller's answer untouched, before any parsing, so it works even for
    // text that parsePairText would reject.
    if (c.flags.has("--pairs")) {
        outLine("%s", text.c_str());
        return EXIT_OK;
    }
    std::vector<Pair> pairs;
    // Empty text is a valid answer with no parameters: it prints nothing and still ends with
    // EXIT_OK.
    if (!text.empty() && !parsePairText(text, pairs)) return failure("all", "unreadable answer '" + text + "'");
    for (const Pair& p : pairs) outLine("%s = %d", keyLabel(static_cast<u32>(p.key)).c_str(), p.value);
    return EXIT_OK;
}

int cmdRestore(Context& c, const Args& args) {
    std::vector<KeyRef> keys;
    readKeys("restore", args, keys);
    int status = resolveKeys("restore", *c.ops, keys);
    if (status != EXIT_OK) return status;
    int32_t value = 0;
    // Only the first key is restored, so the limit to one KEY has to be enforced by checkKeys
    // beforehand. The value printed is the one that restore hands back.
    sensorops::Outcome o = c.ops->restore(keys[0].key, value);
    if (!o.ok()) return refused("restore", o);
    outLine("%s = %d (restored)", keyLabel(keys[0].key).c_str(), value);
    return EXIT_OK;
}

int cmdRestoreLast(Context& c, const Args&) {
    sensorops::Stored stored;
    sensorops::Outcome o = c.ops->restoreLast(stored);
    if (!o.ok()) return refused("restore-last", o);
    // With the factory table current there is no flushed scheme to go back to; this is reported as
    // a plain result and not as a failure.
    if (stored.factory)
        outLine("factory table current: nothing stored to restore");
    else
        outLine("scheme %d as last flushed", stored.scheme);
    return EXIT_OK;
}

}  // namespace sensorctl
