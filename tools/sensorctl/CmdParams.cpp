// get, set, all, restore and restore-last.
#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"

namespace sensorctl {

namespace {

struct Setting {
    u32 key;
    int32_t value;
};

// A key of a pair text, which is a number there.
bool pairKey(int32_t number, u32& key, std::string& error) {
    if (number < 0) {
        error = "unknown key " + std::to_string(number);
        return false;
    }
    return parseKey(std::to_string(number), key, error);
}

int readPairText(const std::string& text, std::vector<Setting>& settings) {
    std::vector<Pair> pairs;
    if (!parsePairText(text, pairs))
        return usageError("set", "malformed pair text '" + text + "' (expected groups such as (34,60)(2353,40))");
    for (const Pair& p : pairs) {
        Setting s{0, p.value};
        std::string error;
        if (!pairKey(p.key, s.key, error)) return usageError("set", "in '" + text + "': " + error);
        settings.push_back(s);
    }
    return EXIT_OK;
}

int readAssignment(const std::string& text, std::vector<Setting>& settings) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) return usageError("set", "'" + text + "' is not KEY=VALUE");
    std::string keyText = text.substr(0, eq), valueText = text.substr(eq + 1);
    Setting s{0, 0};
    std::string error;
    if (!parseKey(keyText, s.key, error)) return usageError("set", "in '" + text + "': " + error);
    if (!parseInt32(valueText, s.value))
        return usageError("set", "in '" + text + "': value '" + valueText + "' is not a number");
    settings.push_back(s);
    return EXIT_OK;
}

// Reads every argument before anything is applied.
int readSettings(const Args& args, std::vector<Setting>& settings, bool& cache) {
    cache = true;
    for (const std::string& arg : args) {
        int status = EXIT_OK;
        if (arg == "--no-cache")
            cache = false;
        else if (!arg.empty() && arg[0] == '-' && arg.find('=') == std::string::npos)
            status = usageError("set", "unknown option '" + arg + "'");
        else if (looksLikePairText(arg))
            status = readPairText(arg, settings);
        else
            status = readAssignment(arg, settings);
        if (status != EXIT_OK) return status;
    }
    if (settings.empty()) return usageError("set", "needs one or more KEY=VALUE");
    return EXIT_OK;
}

int readKeys(const char* command, const Args& args, std::vector<u32>& keys) {
    for (const std::string& arg : args) {
        u32 key = 0;
        std::string error;
        if (!parseKey(arg, key, error)) return usageError(command, error);
        keys.push_back(key);
    }
    return EXIT_OK;
}

}  // namespace

int cmdGet(Context& c, const Args& args) {
    if (args.empty()) return usageError("get", "needs one or more KEYs");
    std::vector<u32> keys;
    int status = readKeys("get", args, keys);
    if (status != EXIT_OK) return status;
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    for (u32 key : keys) {
        int value = 0;
        if (c.session.controller().getParameter(static_cast<int>(key), value))
            outLine("%s = %d", keyLabel(key).c_str(), value);
        else
            status = failure("get", keyLabel(key) + " cannot be read");
    }
    return status;
}

int cmdSet(Context& c, const Args& args) {
    std::vector<Setting> settings;
    bool cache = true;
    int status = readSettings(args, settings, cache);
    if (status != EXIT_OK) return status;
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    for (const Setting& s : settings) {
        bool applied = cache && ctl.isKeyValNewest(KeyVal{s.key, s.value});
        unsigned long callsBefore = c.session.libraryCalls();
        int result = ctl.setParameter(static_cast<int>(s.key), s.value, cache);
        bool sent = c.session.libraryCalls() != callsBefore;
        std::string label = keyLabel(s.key);
        if (result != SNS_SUCCESS)
            return failure("set", label + "=" + std::to_string(s.value) + " refused by the image-algorithm library (" +
                                      std::to_string(result) + "); nothing after it was applied");
        // A handler may keep another value than the one asked for (WDR
        // while the WDR item is hidden is held at 0): show what the table
        // holds now.
        int scheme = currentScheme(ctl);
        u32 stored = 0;
        if (cache && scheme >= 0 &&
            ctl.getKeyValFromCache(static_cast<u32>(scheme), s.key, stored) != -1 &&
            static_cast<int32_t>(stored) != s.value) {
            outLine("%s = %d (asked for %d%s)", label.c_str(), static_cast<int32_t>(stored), s.value,
                    sent ? "" : "; nothing sent");
            continue;
        }
        outLine("%s = %d%s", label.c_str(), s.value,
                applied ? " (already applied)"
                        : (cache ? "" : (sent ? " (sent, not recorded)" : " (nothing sent, not recorded)")));
    }
    return EXIT_OK;
}

int cmdAll(Context& c, const Args& args) {
    int status = checkArgCount("all", args, 0, 1);
    if (status != EXIT_OK) return status;
    bool pairsOnly = args.size() == 1;
    if (pairsOnly && args[0] != "--pairs") return usageError("all", "unknown argument '" + args[0] + "'");
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    std::string text;
    c.session.controller().getAllParameters(text);
    if (pairsOnly) {
        outLine("%s", text.c_str());
        return EXIT_OK;
    }
    std::vector<Pair> pairs;
    if (!text.empty() && !parsePairText(text, pairs)) return failure("all", "unreadable answer '" + text + "'");
    for (const Pair& p : pairs) outLine("%s = %d", keyLabel(static_cast<u32>(p.key)).c_str(), p.value);
    return EXIT_OK;
}

int cmdRestore(Context& c, const Args& args) {
    int status = checkArgCount("restore", args, 1, 1);
    if (status != EXIT_OK) return status;
    std::vector<u32> keys;
    status = readKeys("restore", args, keys);
    if (status != EXIT_OK) return status;
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    u32 key = keys[0];
    int result = ctl.restore(static_cast<int>(key));
    if (result == -1) return failure("restore", keyLabel(key) + " is not in the scheme table: nothing to restore");
    if (result != SNS_SUCCESS)
        return failure("restore", keyLabel(key) + " refused by the image-algorithm library (" + std::to_string(result) + ")");
    int value = 0;
    ctl.getParameter(static_cast<int>(key), value);
    outLine("%s = %d (restored)", keyLabel(key).c_str(), value);
    return EXIT_OK;
}

int cmdRestoreLast(Context& c, const Args& args) {
    int status = checkArgCount("restore-last", args, 0, 0);
    if (status != EXIT_OK) return status;
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    int scheme = currentScheme(ctl);
    bool ok = ctl.resetToLastParameters();
    if (scheme == schemeSum()) {
        outLine("factory table current: nothing stored to restore");
        return EXIT_OK;
    }
    if (!ok)
        return failure("restore-last", "scheme " + std::to_string(scheme) +
                                           ": the stored values could not be applied (file missing or short, or a value refused)");
    outLine("scheme %d as last flushed", scheme);
    return EXIT_OK;
}

}  // namespace sensorctl
