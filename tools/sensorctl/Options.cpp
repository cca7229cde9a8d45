/*
 * Turns the arguments before the command into an Options struct, driven by one table, kOptions,
 * which also yields the help text. An option with a value has a reader function that checks the
 * text, stores it and returns an empty string or the complaint; a switch has a lambda that sets a
 * field. readOptions applies the table for both public parsers, which differ in whether a fault is
 * reported. localOnlyOption then works on the filled struct, not on the arguments.
 */
#include "Options.h"

#include "Numbers.h"
#include "OptionReaders.h"
#include "OptionTable.h"
#include "Output.h"

namespace sensorctl {

namespace {

typedef OptionDef<Options> Def;

// These six fit the shared readers to the one signature the table needs, by picking the fields of
// Options that each reader fills.
std::string readRoot(const std::string& v, Options& o) { return readFolderOption(v, o.root); }
std::string readSample(const std::string& v, Options& o) { return readFolderOption(v, o.sampleTree); }
// The has flag goes along because the value alone cannot tell whether the option was given: module
// id 0, the time 00:00 and the rates 25,25 are also the defaults.
std::string readDetail(const std::string& v, Options& o) { return readDetailOption(v, o.hasDetail, o.detail); }
std::string readModuleId(const std::string& v, Options& o) { return readModuleIdOption(v, o.hasModuleId, o.moduleId); }
std::string readFps(const std::string& v, Options& o) { return readFpsOption(v, o.hasFps, o.frameRates); }
std::string readTime(const std::string& v, Options& o) { return readTimeOption(v, o.hasTime, o.hour, o.minute); }

// "HOST:PORT"; the host is a name or an IPv4 address, the port 1 to 65535.
std::string readConnect(const std::string& v, Options& o) {
    // Set before the address is checked, so it is true even when the address is refused; the
    // returned message is what marks the failure.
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
    // An empty Options::token stands for "not given" and leads to the fallbacks, so an explicitly
    // empty one has to be refused here.
    if (v.empty()) return "empty token";
    o.token = v;
    return "";
}

// -C and -c as v4l2-ctl spells them: a get or a set of a comma list.
std::string readGetCtrl(const std::string& v, Options& o) {
    // Each entry of controlCommands is a command in words, with the comma list kept as one
    // argument. Gets and sets share the vector, which keeps their order: "-C contrast -c
    // brightness=60" becomes {"get", "contrast"} and then {"set", "brightness=60"}.
    if (v.empty()) return "no control named";
    o.controlCommands.push_back({"get", v});
    return "";
}

std::string readSetCtrl(const std::string& v, Options& o) {
    // Checks just that there is some text; whether it holds proper KEY=VALUE pairs is not looked
    // at here.
    if (v.empty()) return "no KEY=VALUE given";
    o.controlCommands.push_back({"set", v});
    return "";
}

// The match is exact, so "Always" or an empty value is refused, and o.color then keeps what it
// had.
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

// An entry gives the short name or null, the long name, the value's name in the help (null for a
// switch), a description of the value, then either a reader or a switch's lambda, and the help
// text. The closing true stands at --connect alone, whose value may be left out; readConnect then
// gets an empty string. The list switches and --all write the same field, so the last one given
// wins: "-L -l" leaves listing at 1. The vector is built during static initialisation, so code
// that runs before main in another source file must not parse options.
const std::vector<Def> kOptions = {
    {nullptr, "--root", "DIR", "a folder", readRoot, nullptr,
     "device folder (default: $SENSOR_DEVICE_ROOT, else\n./sensorctl-device, made from the sample device tree "
     "on\nfirst "
     "use); a folder named must hold a device tree"},
    {nullptr, "--create", nullptr, nullptr, nullptr, [](Options& o) { o.create = true; },
     "make the folder named a new device tree from the sample\ndevice tree where it does not exist or is empty"},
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
    {nullptr, "--list-ctrls", nullptr, nullptr, nullptr, [](Options& o) { o.listing = 1; }, "the same as -l"},
    {nullptr, "--list-ctrls-menus", nullptr, nullptr, nullptr, [](Options& o) { o.listing = 2; }, "the same as -L"},
    {nullptr, "--all", nullptr, nullptr, nullptr, [](Options& o) { o.listing = 3; }, "the same as 'status -- list'"},
    {"-C", "--get-ctrl", "KEYS", "keys, e.g. brightness,contrast", readGetCtrl, nullptr,
     "the same as 'get KEYS' (may be given more than once)"},
    {"-c", "--set-ctrl", "KEY=VALUE,...", "KEY=VALUE pairs, e.g. brightness=60", readSetCtrl, nullptr,
     "the same as 'set KEY=VALUE,...' (may be given more than once;\n-C and -c run in the order given)"},
    {"-k", "--concise", nullptr, nullptr, nullptr, [](Options& o) { o.concise = true; },
     "-C prints the values alone, one a line (v4l2-ctl's -k)"},
    {nullptr, "--silent", nullptr, nullptr, nullptr, [](Options& o) { o.silent = true; },
     "print nothing but errors: the exit status tells (v4l2-ctl's\n--silent)"},
    {nullptr, "--flush", nullptr, nullptr, nullptr, [](Options& o) { o.flush = true; },
     "store the current scheme when the commands have run (as\n'-- flush' at the end: sensorctl --flush -c "
     "brightness=60)"},
    {nullptr, "--version", nullptr, nullptr, nullptr, [](Options& o) { o.version = true; },
     "the version of sensorctl and the library"},
    {"-h", "--help", nullptr, nullptr, nullptr, [](Options& o) { o.help = true; },
     "this help; 'sensorctl COMMAND --help' for a command's"},
};

// pos is both input and output: reading starts there, and the caller finds the command through it
// afterwards.
bool readOptions(const std::vector<std::string>& args, size_t& pos, Options& options, OptionFault& fault) {
    if (readOptionTable(kOptions, args, pos, options, "option", fault)) return true;
    // A fault that names its place keeps its message as it is; one without a place gets the
    // pointer to the help instead.
    if (fault.where.empty()) fault.message += " (see sensorctl --help)";
    return false;
}

}  // namespace

// Checks in this fixed order and not in the order typed, so "--trace --root DIR" answers "--root".
// A new option that shapes the local controller needs a line here, or it would be silently
// accepted along with --connect.
std::string localOnlyOption(const Options& o) {
    if (!o.root.empty()) return "--root";
    if (o.create) return "--create";
    if (!o.sampleTree.empty()) return "--sample";
    // From here the has flags decide, as the defaults of these fields are valid values too. An
    // empty root or sampleTree, in contrast, already means that none was given.
    if (o.hasDetail) return "--detail";
    if (o.hasModuleId) return "--module-id";
    if (o.hasFps) return "--fps";
    if (o.hasTime) return "--time";
    if (o.trace) return "--trace";
    return "";
}

// usageError prints the report and returns EXIT_USAGE, so the caller can pass the result straight
// on as the exit status. Values stored before the fault stay in options, which should not be used
// after a failure.
int parseOptions(const std::vector<std::string>& args, size_t& pos, Options& options) {
    OptionFault fault;
    if (!readOptions(args, pos, options, fault)) return usageError(fault.where, fault.message);
    return EXIT_OK;
}

// Goes through the same readOptions as parseOptions, so the two accept exactly the same arguments;
// the fault is dropped with the local variable. It fills options and moves pos just as well, so a
// caller that wants a mere test should pass copies.
bool parseOptionsQuietly(const std::vector<std::string>& args, size_t& pos, Options& options) {
    OptionFault fault;
    return readOptions(args, pos, options, fault);
}

// Built from the table that the parser reads, so an option added there needs no second entry for
// its help.
std::string optionsHelp() { return optionTableHelp(kOptions); }

}  // namespace sensorctl
