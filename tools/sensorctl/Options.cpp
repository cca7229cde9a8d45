#include "Options.h"

#include "Numbers.h"
#include "Output.h"

namespace sensorctl {

namespace {

// "--name=value".
bool hasInlineValue(const std::string& arg, const std::string& name) {
    return arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=';
}

// "--name=value" or "--name value": the option's value, advancing pos.
bool takeValue(const std::vector<std::string>& args, size_t& pos, const std::string& name, std::string& value) {
    const std::string& arg = args[pos];
    if (hasInlineValue(arg, name)) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (pos + 1 >= args.size()) return false;
    value = args[++pos];
    return true;
}

bool matches(const std::string& arg, const std::string& name) { return arg == name || hasInlineValue(arg, name); }

int readOption(const std::vector<std::string>& args, size_t& pos, Options& o) {
    const std::string arg = args[pos];
    std::string value;
    if (arg == "--trace") {
        o.trace = true;
    } else if (arg == "-q" || arg == "--quiet") {
        o.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
        o.help = true;
    } else if (matches(arg, "--root") || matches(arg, "--sample")) {
        std::string name = matches(arg, "--root") ? "--root" : "--sample";
        if (!takeValue(args, pos, name, value)) return usageError(name, "needs a folder");
        if (value.empty()) return usageError(name, "empty folder name");
        (name == "--root" ? o.root : o.sampleTree) = value;
    } else if (matches(arg, "--detail")) {
        if (!takeValue(args, pos, "--detail", value)) return usageError("--detail", "needs a detail text");
        if (value.size() > MAX_DETAIL_LENGTH)
            return usageError("--detail", "text of " + std::to_string(value.size()) + " characters, at most " +
                                              std::to_string(MAX_DETAIL_LENGTH) + " fit");
        o.hasDetail = true;
        o.detail = value;
    } else if (matches(arg, "--module-id")) {
        int32_t id = 0;
        if (!takeValue(args, pos, "--module-id", value)) return usageError("--module-id", "needs a number");
        if (!parseInt32(value, id)) return usageError("--module-id", "'" + value + "' is not a number");
        o.hasModuleId = true;
        o.moduleId = id;
    } else if (matches(arg, "--fps")) {
        if (!takeValue(args, pos, "--fps", value)) return usageError("--fps", "needs frame rates, e.g. 25,30");
        if (!parseFrameRates(value, o.frameRates))
            return usageError("--fps", "'" + value + "' is not a list of frame rates 1 to 1000, e.g. 25,30");
    } else if (matches(arg, "--time")) {
        if (!takeValue(args, pos, "--time", value)) return usageError("--time", "needs a time HH:MM");
        if (!parseClockTime(value, o.hour, o.minute))
            return usageError("--time", "'" + value + "' is not a time HH:MM (00:00 to 23:59)");
        o.hasTime = true;
    } else {
        return usageError("", "unknown option '" + arg + "' (see sensorctl --help)");
    }
    return EXIT_OK;
}

}  // namespace

int parseOptions(const std::vector<std::string>& args, size_t& pos, Options& options) {
    while (pos < args.size() && !args[pos].empty() && args[pos][0] == '-') {
        if (args[pos] == "--") {
            ++pos;
            break;
        }
        int status = readOption(args, pos, options);
        if (status != EXIT_OK) return status;
        ++pos;
    }
    return EXIT_OK;
}

}  // namespace sensorctl
