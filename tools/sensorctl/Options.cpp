#include "Options.h"

#include "Numbers.h"
#include "Output.h"

namespace sensorctl {

namespace {

// Reads an option's value into the options; "" when it fits, else why not.
typedef std::string (*ValueReader)(const std::string& value, Options& o);
typedef void (*Switch)(Options& o);

struct OptionDef {
    const char* shortName;       // "-q", or null
    const char* name;            // "--quiet"
    const char* valueName;       // "DIR", or null for a switch
    const char* needs;           // what the value is: "a folder"
    ValueReader read;            // options with a value
    Switch set;                  // switches
    const char* help;            // lines after the first indented by the help
    bool optionalValue = false;  // the value only as --name=VALUE; --name alone reads ""
};

std::string readRoot(const std::string& v, Options& o) {
    if (v.empty()) return "empty folder name";
    o.root = v;
    return "";
}

std::string readSample(const std::string& v, Options& o) {
    if (v.empty()) return "empty folder name";
    o.sampleTree = v;
    return "";
}

std::string readDetail(const std::string& v, Options& o) {
    if (v.size() > MAX_DETAIL_LENGTH)
        return "text of " + std::to_string(v.size()) + " characters, at most " + std::to_string(MAX_DETAIL_LENGTH) +
               " fit";
    o.hasDetail = true;
    o.detail = v;
    return "";
}

std::string readModuleId(const std::string& v, Options& o) {
    int32_t id = 0;
    if (!parseInt32(v, id)) return "'" + v + "' is not a number";
    o.hasModuleId = true;
    o.moduleId = id;
    return "";
}

std::string readFps(const std::string& v, Options& o) {
    if (!parseFrameRates(v, o.frameRates)) return "'" + v + "' is not a list of frame rates 1 to 1000, e.g. 25,30";
    o.hasFps = true;
    return "";
}

std::string readTime(const std::string& v, Options& o) {
    if (!parseClockTime(v, o.hour, o.minute)) return "'" + v + "' is not a time HH:MM (00:00 to 23:59)";
    o.hasTime = true;
    return "";
}

// "HOST:PORT"; the host is a name or an IPv4 address, the port 1 to 65535.
std::string readConnect(const std::string& v, Options& o) {
    o.connect = true;
    if (v.empty()) return "";  // --connect alone: the default address
    size_t colon = v.rfind(':');
    int32_t port = 0;
    if (colon == std::string::npos || colon == 0 || !parseInt32(v.substr(colon + 1), port) || port < 1 ||
        port > 65535 || v.find_first_of(" /?#@[]") != std::string::npos)
        return "'" + v + "' is not ADDR:PORT, e.g. 127.0.0.1:8080";
    o.address = v;
    return "";
}

std::string readToken(const std::string& v, Options& o) {
    if (v.empty()) return "empty token";
    o.token = v;
    return "";
}

std::string readColor(const std::string& v, Options& o) {
    if (v == "auto")
        o.color = ColorMode::Auto;
    else if (v == "always")
        o.color = ColorMode::Always;
    else if (v == "never")
        o.color = ColorMode::Never;
    else
        return "'" + v + "' is none of auto, always, never";
    return "";
}

const OptionDef kOptions[] = {
    {nullptr, "--root", "DIR", "a folder", readRoot, nullptr,
     "device folder (default: $SENSOR_DEVICE_ROOT, else\n./sensorctl-device); a folder that does not exist is\ncreated "
     "from the sample device tree"},
    {nullptr, "--sample", "DIR", "a folder", readSample, nullptr,
     "sample device tree (default: $SENSORCTL_SAMPLE_TREE, else\nthe one installed with sensorctl)"},
    {nullptr, "--detail", "TEXT", "a detail text", readDetail, nullptr,
     "module detail text, e.g. '(max_scheme=4)(isInfrared=1)'"},
    {nullptr, "--module-id", "N", "a number", readModuleId, nullptr,
     "module id\n(both default to the first module of the device folder's\n/hd1/moduleConfig/moduleConfig.xml for its "
     "machine)"},
    {nullptr, "--fps", "LIST", "frame rates, e.g. 25,30", readFps, nullptr,
     "frame rates of the simulated video streams (default 25,25);\na stream at 50 or 60 hides the WDR item"},
    {nullptr, "--time", "HH:MM", "a time HH:MM", readTime, nullptr,
     "the device clock: a virtual clock standing at this time\n(default: this machine's local time)"},
    {nullptr, "--connect", "[=ADDR:PORT]", "ADDR:PORT", readConnect, nullptr,
     "run the commands against a running sensord instead of a\ncontroller of their own (default 127.0.0.1:8080; "
     "another\naddress only as --connect=ADDR:PORT); the daemon's device\nfolder, module and clock hold: --root, "
     "--sample, --detail,\n--module-id, --fps, --time and --trace are refused with it",
     true},
    {nullptr, "--token", "TOKEN", "the daemon's access token", readToken, nullptr,
     "sensord's access token for --connect (default\n$SENSORD_TOKEN, which other users cannot see; on loopback\nthe "
     "daemon hands out its own unless it was given one)"},
    {nullptr, "--trace", nullptr, nullptr, nullptr, [](Options& o) { o.trace = true; },
     "print every call to the image-algorithm library and every\nnotification to the video module, one line each"},
    {"-v", "--verbose", nullptr, nullptr, nullptr, [](Options& o) { o.verbose = true; },
     "show every report of the library (default: failed checks\nand errors only; the device folder's "
     "/mnt/mtd/sign/Debug.sign\nsets what the library reports)"},
    {"-q", "--quiet", nullptr, nullptr, nullptr, [](Options& o) { o.quiet = true; },
     "show no report of the library (sensorctl's own warnings stay)"},
    {nullptr, "--color", "WHEN", "auto, always or never", readColor, nullptr,
     "colour in the library's reports: auto (on a terminal), always\nor never (default auto)"},
    {"-l", "--list", nullptr, nullptr, nullptr, [](Options& o) { o.listing = 1; }, "the same as the command 'list'"},
    {"-L", "--list-menus", nullptr, nullptr, nullptr, [](Options& o) { o.listing = 2; }, "the same as 'list --menus'"},
    {nullptr, "--version", nullptr, nullptr, nullptr, [](Options& o) { o.version = true; },
     "the version of sensorctl and the library"},
    {"-h", "--help", nullptr, nullptr, nullptr, [](Options& o) { o.help = true; },
     "this help; 'sensorctl COMMAND --help' for a command's"},
};

// "--name=value".
bool hasInlineValue(const std::string& arg, const std::string& name) {
    return arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=';
}

// A value given as the next word must not look like an option: "--root -q"
// is a forgotten folder name, not a folder named "-q". Numbers pass.
bool looksLikeOption(const std::string& word) {
    int32_t number = 0;
    return word.size() > 1 && word[0] == '-' && !parseInt32(word, number);
}

struct Fault {
    std::string where;
    std::string message;
};

// Reads one option; false, with the fault, when it is not usable.
bool readOption(const std::vector<std::string>& args, size_t& pos, Options& o, Fault& fault) {
    const std::string arg = args[pos];
    for (const OptionDef& def : kOptions) {
        bool named = arg == def.name || (def.shortName != nullptr && arg == def.shortName);
        if (def.valueName == nullptr) {
            if (!named) continue;
            def.set(o);
            return true;
        }
        std::string value;
        if (hasInlineValue(arg, def.name)) {
            value = arg.substr(std::string(def.name).size() + 1);
        } else if (named && def.optionalValue) {
            // A command has no colon: this is the address, in the wrong form.
            if (pos + 1 < args.size() && args[pos + 1].find(':') != std::string::npos) {
                fault = Fault{def.name, "takes its value only as " + std::string(def.name) + "=" + args[pos + 1]};
                return false;
            }
            value = "";
        } else if (named) {
            if (pos + 1 >= args.size()) {
                fault = Fault{def.name, std::string("needs ") + def.needs};
                return false;
            }
            if (looksLikeOption(args[pos + 1])) {
                fault = Fault{def.name, "needs " + std::string(def.needs) + ", not the option '" + args[pos + 1] +
                                            "' (write " + def.name + "=VALUE for such a value)"};
                return false;
            }
            value = args[++pos];
        } else {
            continue;
        }
        std::string why = def.read(value, o);
        if (!why.empty()) {
            fault = Fault{def.name, why};
            return false;
        }
        return true;
    }
    fault = Fault{"", "unknown option '" + arg + "' (see sensorctl --help)"};
    return false;
}

bool readOptions(const std::vector<std::string>& args, size_t& pos, Options& options, Fault& fault) {
    while (pos < args.size() && args[pos].size() > 1 && args[pos][0] == '-') {
        if (args[pos] == "--") {
            ++pos;
            break;
        }
        if (!readOption(args, pos, options, fault)) return false;
        ++pos;
    }
    return true;
}

}  // namespace

std::string localOnlyOption(const Options& o) {
    if (!o.root.empty()) return "--root";
    if (!o.sampleTree.empty()) return "--sample";
    if (o.hasDetail) return "--detail";
    if (o.hasModuleId) return "--module-id";
    if (o.hasFps) return "--fps";
    if (o.hasTime) return "--time";
    if (o.trace) return "--trace";
    return "";
}

int parseOptions(const std::vector<std::string>& args, size_t& pos, Options& options) {
    Fault fault;
    if (!readOptions(args, pos, options, fault)) return usageError(fault.where, fault.message);
    return EXIT_OK;
}

bool parseOptionsQuietly(const std::vector<std::string>& args, size_t& pos, Options& options) {
    Fault fault;
    return readOptions(args, pos, options, fault);
}

std::string optionsHelp() {
    std::string text;
    for (const OptionDef& def : kOptions) {
        std::string head = "  ";
        head += def.shortName != nullptr ? std::string(def.shortName) + ", " : "";
        head += def.name;
        if (def.valueName != nullptr) head += (def.optionalValue ? "" : " ") + std::string(def.valueName);
        if (head.size() < 20)
            head.resize(20, ' ');
        else
            head += " ";
        std::string help = def.help;
        size_t start = 0;
        bool first = true;
        while (start <= help.size()) {
            size_t end = help.find('\n', start);
            std::string line = help.substr(start, end == std::string::npos ? std::string::npos : end - start);
            text += (first ? head : std::string(20, ' ')) + line + "\n";
            first = false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return text;
}

}  // namespace sensorctl
