#include "Commands.h"

#include <string.h>

#include "CommandHandlers.h"
#include "Output.h"
#include "SysConfig.h"

namespace sensorctl {

namespace {

const char kKeyHelp[] =
    "KEY is a KEY_ name (KEY_BRIGHTNESS, any case), its short form (brightness,\n"
    "max_shutter or max-shutter), an alias (wdr, fps, defog, exposure) or the key's\n"
    "number (34 or 0x22); 'sensorctl keys' lists them all.\n";

const std::vector<Command> kCommands = {
    {"status", "status", "sensor, scheme, mode, windows, version, WDR item",
     "Shows what the controller reports about itself: sensor type (module id) and\n"
     "status, the current scheme and mode, every scheme's time window (the current\n"
     "scheme's as applied, the others as stored), the number of parameters per\n"
     "table, the camera's version text and whether the WDR item is offered.\n",
     cmdStatus, ANYWHERE},
    {"keys", "keys", "the key-command map as a table",
     "Lists the key-command map: each key, the command id it is sent with, its\n"
     "handler and its KEY_ name.\n",
     cmdKeys, ANYWHERE},
    {"get", "get KEY...", "the current values of keys",
     "Prints KEY = VALUE for each key: the value of the current scheme's table, or,\n"
     "for a key that the table does not hold, the image-algorithm library's.\n",
     cmdGet, ANYWHERE},
    {"set", "set [--no-cache] KEY=VALUE...", "apply values (or pair text: '(34,60)(2353,40)')",
     "Applies each KEY=VALUE in order, or the pairs of a pair text such as\n"
     "'(34,60)(2353,40)'. A value already applied is not sent again; the applied\n"
     "values enter the current scheme's table (use flush to store them).\n"
     "--no-cache sends every value and records none of them. The first value that\n"
     "the library refuses ends the command; the values after it are not applied.\n",
     cmdSet, ANYWHERE},
    {"all", "all [--pairs]", "every parameter of the current scheme",
     "Prints every parameter of the current scheme's table as KEY = VALUE, after\n"
     "the library has corrected the dynamic ones into their ranges; --pairs prints\n"
     "the table as the library's pair text instead.\n",
     cmdAll, ANYWHERE},
    {"scheme", "scheme [N]", "show or choose the current scheme",
     "Without N, prints the current scheme. With N, switches to scheme N (0 to the\n"
     "number of schemes - 1; the number of schemes itself is the factory table) and\n"
     "sends the values that differ. On the camera, in mode 1 the sensor thread\n"
     "switches back to the scheme that the clock selects within a second: set mode\n"
     "0 first to keep a scheme ('day' shows the thread at work). The choice lasts\n"
     "for this run (or shell): every start of the controller begins with the scheme\n"
     "that the clock selects.\n",
     cmdScheme, ANYWHERE},
    {"mode", "mode [0|1]", "show or set the mode (0 manual, 1 automatic)",
     "Without an argument, prints the mode. 0: the sensor thread never switches\n"
     "schemes; 1: it switches to the scheme that the clock selects. The mode lasts\n"
     "for this run (or shell): every start of the controller begins in mode 1.\n",
     cmdMode, ANYWHERE},
    {"flush", "flush", "store the current scheme on flash",
     "Writes the current scheme's table to its file after checking its time window;\n"
     "a window that does not fit (start or end after 24:00, start not before end)\n"
     "is refused and nothing is written. With the factory table current nothing is\n"
     "stored.\n",
     cmdFlush, ANYWHERE},
    {"reset", "reset", "every scheme back to the factory defaults",
     "Applies the factory defaults, deletes every scheme file and starts the\n"
     "controller again, which recreates them; scheme 0 is current afterwards.\n",
     cmdReset, ANYWHERE},
    {"restore", "restore KEY", "send a key's stored value again",
     "Sends the current scheme's value of KEY to the image-algorithm library again\n"
     "(after a lens operation or a set --no-cache changed it there).\n",
     cmdRestore, ANYWHERE},
    {"restore-last", "restore-last", "apply the current scheme as last flushed",
     "Reads the current scheme's file and applies the values that differ from the\n"
     "table, so that the scheme returns to its last flush.\n",
     cmdRestoreLast, ANYWHERE},
    {"focus-far", "focus-far", "one focus step far (focus mode 1 first)", "Prints the focus position afterwards.\n",
     cmdFocusFar, ANYWHERE},
    {"focus-near", "focus-near", "one focus step near (focus mode 1 first)", "Prints the focus position afterwards.\n",
     cmdFocusNear, ANYWHERE},
    {"iris-up", "iris-up", "one iris step up (exposure mode 3 first)", "", cmdIrisUp, ANYWHERE},
    {"iris-down", "iris-down", "one iris step down (exposure mode 3 first)", "", cmdIrisDown, ANYWHERE},
    {"zoom-in", "zoom-in", "one zoom step in", "Prints the zoom position and ratio afterwards.\n", cmdZoomIn,
     ANYWHERE},
    {"zoom-out", "zoom-out", "one zoom step out", "Prints the zoom position and ratio afterwards.\n", cmdZoomOut,
     ANYWHERE},
    {"zoom", "zoom [POS]", "show or set the zoom position, with the zoom ratio",
     "With POS (a motor position, 0 or more), moves the zoom there first. Prints the\n"
     "zoom position and its ratio (16384 is 1x, 31424 is 16x).\n",
     cmdZoom, ANYWHERE},
    {"focus", "focus [POS]", "show or set the focus position",
     "With POS (a motor position, 0 or more), moves the focus there first. Prints\n"
     "the focus position.\n",
     cmdFocus, ANYWHERE},
    {"style", "style", "the dynamic UI style document",
     "Prints the UI style as the library hands it to the web interface: the merged\n"
     "style fitted to the image-algorithm library's ranges and the WDR rule.\n",
     cmdStyle, ANYWHERE},
    {"merge", "merge STYLE DIVERSITY DETAIL", "merge a style with a diversity document for a detail text",
     "Prints the style that the library merges from the base style file STYLE and\n"
     "the diversity file DIVERSITY for a module whose detail text is DETAIL, e.g.\n"
     "'(max_scheme=4)(isInfrared=1)'. Needs no device folder. A document that is\n"
     "not well-formed XML is refused, naming the file and the fault.\n",
     cmdMerge, ANYWHERE},
    {"day", "day", "run the sensor thread through a day on a virtual clock",
     "Runs the sensor thread's pass once a second on a virtual clock for 24 hours,\n"
     "from --time or 00:00, and prints every automatic scheme switch with its time.\n"
     "The simulated day/night state follows the library's day/night schedule (by\n"
     "default night from 18:00 to 06:00); it chooses the scheme on licence-plate\n"
     "cameras outside every window.\n",
     cmdDay, ANYWHERE},
    {"shell", "shell", "commands from standard input, one per line, on one init",
     "Reads one command per line (the commands above, without options; 'trace on'\n"
     "or 'trace off'; 'help'; 'quit'), all on one init. Blank lines and lines\n"
     "starting with # are skipped. A prompt appears only on a terminal. The exit\n"
     "status is the worst of the commands' (2 over 1 over 0).\n",
     cmdShell, NOT_IN_SHELL},
    {"demo", "demo", "a short tour on a fresh device folder",
     "Runs a scripted tour of the commands on a fresh copy of the sample device\n"
     "tree, which it removes at the end (--root and $SENSOR_DEVICE_ROOT are not\n"
     "used). The clock stands at 00:00; --trace traces every step, --fps,\n"
     "--detail and --module-id shape the module (the tour needs 3 schemes or more).\n",
     cmdDemo, NOT_IN_SHELL},
    {"trace", "trace [on|off]", "show or switch the trace (shell)",
     "Switches the trace of library calls and video notifications on or off.\n", cmdTrace, SHELL_ONLY},
    {"help", "help [COMMAND]", "this help, or a command's", "", cmdHelp, ANYWHERE},
};

bool wantsHelp(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

const std::vector<Command>& commands() { return kCommands; }

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

void printProgramHelp() {
    outText(
        "usage: sensorctl [OPTIONS] COMMAND [ARGS...]\n"
        "\n"
        "Runs the image-sensor parameter controller (libsensordll.so) on this machine\n"
        "against the simulated image-algorithm library, on a device folder that stands\n"
        "for the camera's file system.\n"
        "\n"
        "Options:\n"
        "  --root DIR        device folder (default: $SENSOR_DEVICE_ROOT, else\n"
        "                    ./sensorctl-device); a folder that does not exist is\n"
        "                    created from the sample device tree\n"
        "  --sample DIR      sample device tree (default: $SENSORCTL_SAMPLE_TREE, else\n"
        "                    " SENSORCTL_SAMPLE_TREE ")\n"
        "  --detail TEXT     module detail text, e.g. '(max_scheme=4)(isInfrared=1)'\n"
        "  --module-id N     module id\n"
        "                    (both default to the first module of the device folder's\n"
        "                    /hd1/moduleConfig/moduleConfig.xml for its machine)\n"
        "  --fps LIST        frame rates of the simulated video streams (default 25,25);\n"
        "                    a stream at 50 or 60 hides the WDR item\n"
        "  --time HH:MM      the device clock: a virtual clock standing at this time\n"
        "                    (default: this machine's local time)\n"
        "  --trace           print every call to the image-algorithm library and every\n"
        "                    notification to the video module, one line each\n"
        "  -q, --quiet       drop the library's own reports (default: on standard error;\n"
        "                    the device folder's /mnt/mtd/sign/Debug.sign sets the level)\n"
        "  -h, --help        this help; 'sensorctl COMMAND --help' for a command's\n"
        "\n"
        "Commands:\n");
    for (const Command& command : kCommands) {
        if (command.place == SHELL_ONLY) continue;
        outLine("  %-30s %s", command.usage, command.summary);
    }
    outText(
        "\n");
    outText(kKeyHelp);
    outText(
        "\n"
        "Settings persist in the device folder after flush, as on the camera's flash.\n"
        "The library's sensor thread is held, so that every run is reproducible; 'day'\n"
        "shows its automatic switching.\n"
        "\n"
        "Exit status: 0 success, 1 an operation failed, 2 usage error.\n");
}

void printCommandHelp(const Command& command) {
    outLine("usage: sensorctl [OPTIONS] %s", command.usage);
    outLine("%s", "");
    outLine("%c%s.", toupper(static_cast<unsigned char>(command.summary[0])), command.summary + 1);
    if (command.help[0] != '\0') outText(command.help);
    if (strstr(command.usage, "KEY") != nullptr) {
        outText("\n");
        outText(kKeyHelp);
    }
}

int runCommand(Context& context, const Args& words) {
    const Command* command = findCommand(words[0]);
    if (command == nullptr) return usageError("", "unknown command '" + words[0] + "' (see sensorctl --help)");
    if (command->place == NOT_IN_SHELL && context.inShell)
        return usageError(command->name, "not available inside the shell");
    if (command->place == SHELL_ONLY && !context.inShell)
        return usageError(command->name, "only available inside the shell");
    Args args(words.begin() + 1, words.end());
    if (wantsHelp(args)) {
        printCommandHelp(*command);
        return EXIT_OK;
    }
    return command->run(context, args);
}

int checkArgCount(const char* command, const Args& args, size_t min, size_t max) {
    if (args.size() < min) return usageError(command, "missing argument (usage: " + std::string(findCommand(command)->usage) + ")");
    if (args.size() > max)
        return usageError(command, "unexpected argument '" + args[max] + "' (usage: " +
                                       std::string(findCommand(command)->usage) + ")");
    return EXIT_OK;
}

int openDevice(Context& c) { return c.session.open() ? EXIT_OK : EXIT_FAILED; }

int schemeSum() { return static_cast<int>(g_stSysConf.nSchemeSum); }

int currentScheme(ISensorController& ctl) {
    int scheme = -1;
    ctl.getParamScheme(scheme);
    return scheme;
}

const char* factoryNote(int scheme) { return scheme == schemeSum() ? " (factory table)" : ""; }

const char* modeName(int mode) { return mode == 0 ? "manual" : "automatic"; }

int runMain(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    Options options;
    size_t pos = 0;
    int status = parseOptions(args, pos, options);
    if (status != EXIT_OK) return status;
    // The demo is a tour of sensorctl: the library's reports would only
    // hide it.
    bool demo = pos < args.size() && args[pos] == "demo";
    setupOutput(options.quiet || demo ? Reports::Off : Reports::ToStderr);
    if (options.help) {
        printProgramHelp();
        return EXIT_OK;
    }
    if (pos >= args.size()) return usageError("", "no command given (see sensorctl --help)");
    Session session(options);
    Context context{session, false};
    return runCommand(context, Args(args.begin() + pos, args.end()));
}

}  // namespace sensorctl
