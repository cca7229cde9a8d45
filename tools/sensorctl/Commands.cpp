/*
 * Turns the words of a command line into checked commands and runs them on a controller in this
 * process or on a running daemon. runMain sets up the output and calls runProgram, which reads the
 * options, rewrites v4l2-ctl spellings as ordinary commands and splits the words at "--" for
 * runChain. Each command passes through prepare, which looks it up in one table and checks its
 * words, and then execute, which chooses the operations and calls the handler. The steps of a
 * chain share one Context and one Session, so a flush can store what an earlier set applied.
 */
#include "Commands.h"

#include <ctype.h>
#include <string.h>

#include <memory>

#include "CommandHandlers.h"
#include "HttpOperations.h"
#include "Numbers.h"
#include "Output.h"
#include "Suggest.h"
#include "SysConfig.h"

namespace sensorctl {

namespace {

// Shared by printProgramHelp and by printCommandHelp, which adds it for a command whose usage
// contains "KEY".
const char kKeyHelp[] =
    "KEY is a KEY_ name (KEY_BRIGHTNESS, any case), its short form (brightness,\n"
    "max_shutter or max-shutter), an alias (wdr, fps, defog, exposure) or the key's\n"
    "number (34 or 0x22); 'sensorctl keys' lists them all. Several keys may be\n"
    "given as one comma list (brightness,contrast).\n";

// Has to stay above kCommands: objects of one source file are constructed in the order of their
// definitions, and the table's entries are initialised from this one.
const std::vector<CommandOption> kNoOptions;

// An entry gives name, usage, summary, help, handler, where it may run, least and greatest
// argument count, whether execute opens the session for it, its options and its check function; a
// last text, where there is one, is the reason it is refused with --connect. An option whose value
// name is nullptr is a switch. The order here is the order of the program help. A summary starts
// in lower case and has no full stop, since printCommandHelp adds both.
const std::vector<Command> kCommands = {
    {"status", "status", "sensor, scheme, mode, the day's schedule, version, WDR item",
     "Shows what the controller reports about itself: sensor type (module id) and\n"
     "status, the current scheme and mode, every scheme's time window (the current\n"
     "scheme's as applied, the others as the sensor thread sees them) with a\n"
     "24-hour bar of the hours each window covers and of the scheme that wins each\n"
     "hour, the number of parameters per table, the camera's version text and\n"
     "whether the WDR item is offered. Windows that never become active (inside\n"
     "a window of a lower scheme, or crossing midnight) are flagged.\n",
     cmdStatus, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"list",
     "list [--menus] [--format F]",
     "every control with type, range, default and value",
     "One line per parameter of the current scheme: key name and number, type\n"
     "(integer, menu, boolean), min, max, step where the style gives one, default\n"
     "(the factory value), current value and flags: dynamic (the range comes from\n"
     "the image-algorithm library at run time), unsaved (differs from the scheme's\n"
     "file), out-of-range (outside the style's range or choices). Ranges, choices\n"
     "and defaults come from the dynamic UI style.\n",
     cmdList,
     ANYWHERE,
     0,
     0,
     true,
     {{"--menus", nullptr, "list each menu's entries with their labels"},
      {"--format", "FORMAT", "text (default) or json (an object: scheme, file, controls)"}},
     checkList},
    {"keys", "keys", "the key-command map as a table",
     "Lists the key-command map: each key, the command id it is sent with, its\n"
     "handler and its KEY_ name.\n",
     cmdKeys, ANYWHERE, 0, 0, true, kNoOptions, nullptr,
     "the key-command map is the library's on this machine, sensord does not serve it"},
    {"get",
     "get KEY...",
     "the current values of keys",
     "Prints KEY = VALUE for each key: the value of the current scheme's table, or,\n"
     "for a key that the table does not hold, the image-algorithm library's.\n"
     "Where the library holds another value than the table (after a lens, iris or\n"
     "focus operation, or a set on the factory table), the line says both:\n"
     "KEY_MZ_POSITION = 16384 (in the table; the lens is at 17152). With --v4l2\n"
     "or --concise the line keeps the table's value and a note on standard error\n"
     "says both.\n",
     cmdGet,
     ANYWHERE,
     1,
     ANY_NUMBER,
     true,
     {{"--v4l2", nullptr, "print NAME: VALUE, as v4l2-ctl -C does (what -C gives)"},
      {"--concise", nullptr, "print the value alone, as v4l2-ctl -k does"}},
     checkKeys},
    {"set",
     "set [OPTIONS] KEY=VALUE...",
     "apply values (or pair text: '(34,60)(2353,40)')",
     "Applies each KEY=VALUE in order (also as one comma list: brightness=75,contrast=40),\n"
     "or the pairs of a pair text such as '(34,60)(2353,40)'. Values outside the\n"
     "style's range or choices are refused before anything is sent ('sensorctl list'\n"
     "shows them). A value already applied is not sent again; the applied values\n"
     "enter the current scheme's table, and only flush stores them. The first value\n"
     "that the library refuses ends the command; the values after it are not\n"
     "applied.\n",
     cmdSet,
     ANYWHERE,
     1,
     ANY_NUMBER,
     true,
     {{"--force", nullptr, "send values outside the style's range or choices all the same"},
      {"--flush", nullptr, "store the current scheme afterwards (as '-- flush')"},
      {"--no-cache", nullptr, "send every value and record none of them"}},
     checkSet},
    {"all",
     "all [--pairs]",
     "every parameter of the current scheme",
     "Prints every parameter of the current scheme's table as KEY = VALUE, after\n"
     "the library has corrected the dynamic ones into their ranges.\n",
     cmdAll,
     ANYWHERE,
     0,
     0,
     true,
     {{"--pairs", nullptr, "the table as the library's pair text"}},
     nullptr,
     "the library's pair text is not served by sensord; 'list' shows every value"},
    {"scheme", "scheme [N]", "show or choose the current scheme",
     "Without N, prints the current scheme. With N, switches to scheme N (0 to the\n"
     "number of schemes - 1; the number of schemes itself is the factory table) and\n"
     "sends the values that differ. On the camera, in mode 1 the sensor thread\n"
     "switches back to the scheme that the clock selects within a second: set mode\n"
     "0 first to keep a scheme ('day' shows the thread at work). The choice lasts\n"
     "for this run (or shell): every start of the controller begins with the scheme\n"
     "that the clock selects.\n",
     cmdScheme, ANYWHERE, 0, 1, true, kNoOptions, checkScheme},
    {"mode", "mode [0|1]", "show or set the mode (0 manual, 1 automatic)",
     "Without an argument, prints the mode. 0: the sensor thread never switches\n"
     "schemes; 1: it switches to the scheme that the clock selects. The mode lasts\n"
     "for this run (or shell): every start of the controller begins in mode 1.\n",
     cmdMode, ANYWHERE, 0, 1, true, kNoOptions, checkMode},
    {"flush", "flush", "store the current scheme on flash",
     "Writes the current scheme's table to its file after checking its time window;\n"
     "a window that does not fit (start or end after 24:00, start not before end)\n"
     "is refused and nothing is written. A window cannot cross midnight: 22:00 to\n"
     "06:00 takes two schemes, 22:00-24:00 and 00:00-06:00. With the factory table\n"
     "current nothing is stored.\n",
     cmdFlush, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"reset", "reset", "every scheme back to the factory defaults",
     "Applies the factory defaults, deletes every scheme file and starts the\n"
     "controller again, which recreates them; scheme 0 is current afterwards.\n"
     "Fails when the files were not replaced (a device folder that cannot be\n"
     "written).\n",
     cmdReset, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"restore", "restore KEY", "send a key's stored value again",
     "Sends the current scheme's value of KEY to the image-algorithm library again\n"
     "(after a lens operation or a set --no-cache changed it there).\n",
     cmdRestore, ANYWHERE, 1, 1, true, kNoOptions, checkKeys},
    {"restore-last", "restore-last", "apply the current scheme as last flushed",
     "Reads the current scheme's file and applies the values that differ from the\n"
     "table, so that the scheme returns to its last flush.\n",
     cmdRestoreLast, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"export", "export FILE", "every scheme's settings into one file ('-': standard output)",
     "Writes the table of every user scheme, its time window with it, as the\n"
     "controller holds it, into FILE as one JSON text (format \"sensor-settings\",\n"
     "version 1: one entry per scheme, every key by its KEY_ name, in table order),\n"
     "which a user can read and compare. The file is replaced whole or not at all\n"
     "(written beside it, synced, renamed). The factory table and the mode are\n"
     "not part of it: the style gives the first, and every start is in mode 1.\n",
     cmdExport, ANYWHERE, 1, 1, true, kNoOptions, nullptr},
    {"import", "import FILE", "every scheme's settings from an export ('-': standard input)",
     "Reads a file that export wrote and checks all of it before anything is\n"
     "applied: its format and version, the scheme count against the device's, every\n"
     "key known and given once with no key missing, every value in its range or\n"
     "choices and every window one that a flush stores. The first fault is named\n"
     "with its scheme and key, and nothing is applied. Then each scheme is made\n"
     "current in turn (in manual mode), takes the file's values and is stored by\n"
     "the controller's flush; the scheme and mode of before come back, with the\n"
     "current scheme's values applied. Should a scheme fail, the schemes before it\n"
     "stay stored, it and those after it keep their files, and the command fails.\n",
     cmdImport, ANYWHERE, 1, 1, true, kNoOptions, checkImport},
    {"copy-scheme",
     "copy-scheme [--window] A B",
     "copy scheme A's table into scheme B and store it",
     "Copies every value of scheme A (0 to the scheme count; the count itself is\n"
     "the factory table) into user scheme B, which keeps its own time window unless\n"
     "--window is given, checks it as import does and stores B as import does.\n",
     cmdCopyScheme,
     ANYWHERE,
     2,
     2,
     true,
     {{"--window", nullptr, "copy A's time window too"}},
     checkCopyScheme},
    {"focus-far", "focus-far", "one focus step far (focus mode 1 first)", "Prints the focus position afterwards.\n",
     cmdFocusFar, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"focus-near", "focus-near", "one focus step near (focus mode 1 first)", "Prints the focus position afterwards.\n",
     cmdFocusNear, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"iris-up", "iris-up", "one iris step up (exposure mode 3 first)", "", cmdIrisUp, ANYWHERE, 0, 0, true, kNoOptions,
     nullptr},
    {"iris-down", "iris-down", "one iris step down (exposure mode 3 first)", "", cmdIrisDown, ANYWHERE, 0, 0, true,
     kNoOptions, nullptr},
    {"zoom-in", "zoom-in", "one zoom step in", "Prints the zoom position and ratio afterwards.\n", cmdZoomIn, ANYWHERE,
     0, 0, true, kNoOptions, nullptr},
    {"zoom-out", "zoom-out", "one zoom step out", "Prints the zoom position and ratio afterwards.\n", cmdZoomOut,
     ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"zoom", "zoom [POS]", "show or set the zoom position, with the zoom ratio",
     "With POS (a motor position, 0 or more), moves the zoom there first. Prints the\n"
     "zoom position and its ratio (16384 is 1x, 31424 is 16x).\n",
     cmdZoom, ANYWHERE, 0, 1, true, kNoOptions, checkPosition},
    {"focus", "focus [POS]", "show or set the focus position",
     "With POS (a motor position, 0 or more), moves the focus there first. Prints\n"
     "the focus position.\n",
     cmdFocus, ANYWHERE, 0, 1, true, kNoOptions, checkPosition},
    {"watch",
     "watch [OPTIONS] [KEY...]",
     "print changes of keys as they come (--connect)",
     "With --connect, follows the daemon's change stream and prints a line in the\n"
     "form of get for each change of a key's value in the current scheme's table\n"
     "(every key when none is named), whoever made it: a set or a reset by any\n"
     "client, a restore, a scheme switch by hand or by the sensor thread. A lens move\n"
     "(a step, a position given to 'zoom' or 'focus', by any client or by ONVIF)\n"
     "moves the lens and not the table: for the zoom and focus positions and the\n"
     "focus mode the line is get's, the table's value beside where the lens is\n"
     "(KEY_MZ_POSITION = 16384 (in the table; the lens is at 16640)), or the plain\n"
     "line once the lens stands where the table says. A move gives a line for each of\n"
     "these keys it reports, even where the lens stood there before. Each line counts\n"
     "as a change. It runs until --count changes came, --timeout passed or Ctrl-C.\n"
     "Exit status: 0 when --count changes came (without --count: one or more when the\n"
     "timeout passed), 3 when the timeout passed before them, 130 at Ctrl-C (143 at\n"
     "SIGTERM), 1 when the daemon stopped or its stream broke off or stalled (nothing\n"
     "for 5 s, where its clock comes every second). A run without --connect is\n"
     "refused: its controller is its own, and nothing else changes it.\n",
     cmdWatch,
     ANYWHERE,
     0,
     ANY_NUMBER,
     false,
     {{"--count", "N", "end after N changes"},
      {"--timeout", "SECONDS", "end after SECONDS (status 3 without the changes)"},
      {"--v4l2", nullptr, "print NAME: VALUE, as v4l2-ctl -C does"},
      {"--concise", nullptr, "print the value alone, as v4l2-ctl -k does"}},
     checkWatch},
    {"style", "style", "the dynamic UI style document",
     "Prints the UI style as the library hands it to the web interface: the merged\n"
     "style fitted to the image-algorithm library's ranges and the WDR rule.\n",
     cmdStyle, ANYWHERE, 0, 0, true, kNoOptions, nullptr},
    {"merge", "merge STYLE DIVERSITY DETAIL", "merge a style with a diversity document for a detail text",
     "Prints the style that the library merges from the base style file STYLE and\n"
     "the diversity file DIVERSITY for a module whose detail text is DETAIL, e.g.\n"
     "'(max_scheme=4)(isInfrared=1)'. Needs no device folder. A document that is\n"
     "not well-formed XML is refused, naming the file and the fault.\n",
     cmdMerge, ANYWHERE, 3, 3, false, kNoOptions, checkMerge},
    {"day", "day", "run the sensor thread through a day on a virtual clock",
     "Runs the sensor thread's pass once a second on a virtual clock for 24 hours,\n"
     "from --time or 00:00, prints every automatic scheme switch with its time and\n"
     "then the day as a timeline: the active scheme and the day/night state of\n"
     "each half hour. The simulated day/night state follows the library's\n"
     "day/night mode and schedule (by default automatic, night from 18:00 to\n"
     "06:00; a forced day or night holds all day); it chooses the scheme on\n"
     "licence-plate cameras outside every window.\n",
     cmdDay, ANYWHERE, 0, 0, false, kNoOptions, nullptr,
     "it runs the sensor thread of a controller of its own on a virtual clock (sensord --time HH:MM --speed N shows "
     "a day)"},
    {"shell", "shell", "commands from standard input, one per line, on one init",
     "Reads one command per line (the commands above, without options; 'trace on'\n"
     "or 'trace off'; 'help'; 'quit'), all on one init. Blank lines and lines\n"
     "starting with # are skipped. On a terminal there is a prompt, line editing\n"
     "and a history, and 'quit' with changes that no flush stored asks for a second\n"
     "'quit'. The exit status is the worst of the commands' (2 over 1 over 0).\n",
     cmdShell, NOT_IN_SHELL, 0, 0, false, kNoOptions, nullptr},
    {"demo", "demo", "a short tour on a fresh device folder",
     "Runs a scripted tour of the commands on a fresh copy of the sample device\n"
     "tree, which it removes at the end (--root and $SENSOR_DEVICE_ROOT are not\n"
     "used). The tour is one run of the controller, shown as the shell script it\n"
     "is: 'sensorctl shell' with the same lines does the same. The clock stands at\n"
     "00:00; --trace traces every step, --fps, --detail and --module-id shape the\n"
     "module (the tour needs 3 schemes or more).\n",
     cmdDemo, NOT_IN_SHELL, 0, 0, false, kNoOptions, nullptr,
     "it tours a fresh controller on a copy of the sample device"},
    {"trace", "trace [on|off]", "show or switch the trace (shell)",
     "Switches the trace of library calls and video notifications on or off.\n", cmdTrace, SHELL_ONLY, 0, 1, false,
     kNoOptions, checkTrace,
     "the trace is of a controller on this machine (sensord --journal records the daemon's calls)"},
    {"help", "help [COMMAND]", "this help, or a command's", "", cmdHelp, ANYWHERE, 0, 1, false, kNoOptions, nullptr},
};

// Looks at all the words after the command name, so help wins over other mistakes: 'set --bogus
// --help' prints the help of set and does not complain about --bogus.
bool wantsHelp(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// Takes the names from the table, so a new entry is suggested for misspellings without further
// work. Commands that cannot run in the current place are among them.
std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const Command& c : kCommands) names.push_back(c.name);
    return names;
}

int unknownCommand(const std::string& name) {
    // An empty result means that no name was close enough to suggest.
    std::string best = closestWord(name, commandNames());
    if (!best.empty())
        return usageError("", "unknown command '" + name + "' (did you mean '" + best + "'? see sensorctl --help)");
    return usageError("", "unknown command '" + name + "' (see sensorctl --help)");
}

// A word that is an option, not an argument (negative numbers are arguments).
bool isOptionWord(const std::string& word) {
    int32_t number = 0;
    // A lone '-' has size 1 and so stays an argument, which export and import need for standard
    // output and input. '-5' parses as a number and is an argument too, while '-x' and '--menus'
    // are options.
    return word.size() > 1 && word[0] == '-' && !parseInt32(word, number);
}

// Expects the bare name: the caller cuts off '=value' first, because the comparison is exact. The
// pointer refers to the command's own table entry, and nullptr means that the command has no such
// option.
const CommandOption* findOption(const Command& command, const std::string& name) {
    for (const CommandOption& o : command.options)
        if (name == o.name) return &o;
    return nullptr;
}

// The suggestions come from this command's options alone, so an option of another command is
// reported as unknown here. A command without options gives an empty list to compare with.
int unknownOption(const Command& command, const std::string& word) {
    std::vector<std::string> names;
    for (const CommandOption& o : command.options) names.push_back(o.name);
    std::string best = closestWord(word, names);
    return usageError(command.name, "unknown option '" + word + "'" +
                                        (best.empty() ? std::string() : " (did you mean '" + best + "'?)"));
}

// Splits a command's words into its options and its arguments.
int readCommandOptions(const Command& command, const Args& words, Args& args, Flags& flags) {
    // Options may stand before, between or after the arguments: 'get brightness --v4l2' and 'get
    // --v4l2 brightness' give the same result. The loop counts by index because an option may take
    // the following word as its value.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!isOptionWord(word)) {
            args.push_back(word);
            continue;
        }
        size_t eq = word.find('=');
        // Without '=' eq is npos, and substr then returns the whole word. With it, '--format=json'
        // gives '--format'.
        std::string name = word.substr(0, eq);
        const CommandOption* option = findOption(command, name);
        if (option == nullptr) return unknownOption(command, word);
        if (option->valueName == nullptr) {
            if (eq != std::string::npos) return usageError(command.name, std::string(option->name) + " takes no value");
            // A switch is recorded by its presence in the map, with an empty value. Giving it
            // twice has the effect of giving it once.
            flags.values[name] = "";
        } else if (eq != std::string::npos) {
            // Cuts at the first '=', so the value may hold further ones. '--count=' stores an
            // empty value, which this function accepts and leaves to the command's check. When an
            // option is repeated, the last value replaces the earlier ones.
            flags.values[name] = word.substr(eq + 1);
        } else if (i + 1 < words.size() && !isOptionWord(words[i + 1])) {
            // Steps over the word taken as the value, or the next round would count it as an
            // argument too: 'watch --count 3 brightness' gives the count 3 and the one argument
            // 'brightness'. A negative number is taken as a value as well, since it is not an
            // option word.
            flags.values[name] = words[++i];
        } else {
            return usageError(command.name, std::string(option->name) + " needs a value " + option->valueName);
        }
    }
    return EXIT_OK;
}

// Has to run after readCommandOptions, so that options and their values are not counted.
int checkCounts(const Command& command, const Args& args) {
    if (args.size() < command.minArgs)
        return usageError(command.name, std::string("missing argument (usage: ") + command.usage + ")");
    // args[maxArgs] is the first argument too many: for 'scheme 1 2' the limit is 1, the size 2,
    // and the message names '2'. The test guarantees that this element exists.
    if (args.size() > command.maxArgs)
        return usageError(command.name,
                          "unexpected argument '" + args[command.maxArgs] + "' (usage: " + command.usage + ")");
    return EXIT_OK;
}

// One command of a run, read and checked.
struct Prepared {
    // Points into kCommands, which lives as long as the program. It stays null when prepare did
    // not know the word, and execute must not be called then.
    const Command* command = nullptr;
    // Filled by appending, so a Prepared serves for one command and is not reused.
    Args args;
    Flags flags;
    // When set, args and flags are empty and unchecked, and execute prints the help without
    // calling the handler.
    bool help = false;
};

// Reads and checks one command without running it or opening the session. words must not be empty,
// because the first one is taken as the command name; splitChain ensures this for a command line.
// A result other than EXIT_OK has already been reported and means that p must not be executed.
int prepare(const Args& words, bool inShell, bool chained, Prepared& p) {
    p.command = findCommand(words[0]);
    if (p.command == nullptr) return unknownCommand(words[0]);
    const Command& command = *p.command;
    // The tests of place come before the one for --help, so 'shell --help' typed inside the shell
    // is refused and does not print the help.
    if (command.place == NOT_IN_SHELL && inShell) return usageError(command.name, "not available inside the shell");
    if (command.place == NOT_IN_SHELL && chained)
        return usageError(command.name, "cannot be joined with other commands");
    if (command.place == SHELL_ONLY && !inShell) return usageError(command.name, "only available inside the shell");
    Args rest(words.begin() + 1, words.end());
    // Leaves before the options and counts are checked; otherwise 'set --help' would fail for want
    // of an argument.
    if (wantsHelp(rest)) {
        p.help = true;
        return EXIT_OK;
    }
    // Each stage needs the one before it: the counts need the options taken out, and a check
    // function may rely on the argument count being within the table's limits. The first failure
    // ends the sequence, so one mistake gives one message.
    int status = readCommandOptions(command, rest, p.args, p.flags);
    if (status == EXIT_OK) status = checkCounts(command, p.args);
    if (status == EXIT_OK && command.check != nullptr) status = command.check(command.name, p.args, p.flags);
    return status;
}

// EXIT_OK when the command can run with --connect; else its usage error.
int checkConnected(const Command& command) {
    // The table's text is both the mark that a command is refused and the reason shown to the
    // user.
    if (command.notConnected != nullptr)
        return usageError(command.name, std::string("cannot run with --connect: ") + command.notConnected);
    return EXIT_OK;
}

// Expects a Prepared for which prepare returned EXIT_OK. Help comes first, so it needs neither a
// device nor a daemon and works for a command that --connect refuses.
int execute(Context& context, const Prepared& p) {
    if (p.help) {
        printCommandHelp(*p.command);
        return EXIT_OK;
    }
    // Replaces the flags of the step before, so in 'get --concise brightness -- get contrast' the
    // second get prints in its normal form.
    context.flags = p.flags;
    if (context.remote != nullptr) {
        // runChain has made this test for a command line already, but runCommand comes here
        // without it.
        int status = checkConnected(*p.command);
        if (status != EXIT_OK) return status;
        // With a daemon the local session is not opened here, even for a command that needs a
        // device; the daemon's controller takes its place.
        context.ops = context.remote;
    } else if (p.command->needsDevice) {
        // Called before each device command of a run, so on an open session it must keep the
        // running controller: values that 'set' applied have to be there for a following 'flush'.
        if (!context.session.open()) return EXIT_FAILED;
        context.ops = &context.session.operations();
    }
    // For a command that needs no device, run without --connect, ops is as the step before left
    // it, or null if no step has set it. Such a handler must not count on it.
    return p.command->run(context, p.args);
}

// The commands of the command line, joined by "--".
int splitChain(const Args& words, std::vector<Args>& chain) {
    // Starts with one empty command, so there is one more command than there are separators: 'set
    // brightness=75 -- flush' gives two.
    chain.assign(1, Args());
    for (const std::string& word : words) {
        if (word == "--")
            chain.push_back(Args());
        else
            chain.back().push_back(word);
    }
    // A '--' at the start, at the end or next to another one leaves an empty command. Refusing it
    // here is what allows prepare to read the first word unchecked.
    for (const Args& command : chain)
        if (command.empty()) return usageError("", "no command before or after '--' (see sensorctl --help)");
    return EXIT_OK;
}

// Joins with single blanks and does not quote, so the result is for messages and not for parsing
// again.
std::string commandText(const Args& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Works in two passes, so a usage error in the last command stops the run before the first one has
// changed anything. The status is that of the first step that fails.
int runChain(Session& session, sensorops::HttpOperations* remote, const std::vector<Args>& chain) {
    // Sized in advance: steps[i] belongs to chain[i], and the note about skipped commands relies
    // on the same index.
    std::vector<Prepared> steps(chain.size());
    // Every command is read before the first one runs.
    for (size_t i = 0; i < chain.size(); ++i) {
        int status = prepare(chain[i], false, chain.size() > 1, steps[i]);
        // Finds a command that --connect refuses before any step has reached the daemon. A step
        // that only prints its help is let through.
        if (status == EXIT_OK && remote != nullptr && !steps[i].help) status = checkConnected(*steps[i].command);
        if (status != EXIT_OK) return status;
    }
    // The one context for all steps. ops starts as null and is set by execute, step by step.
    Context context{session, false, Flags(), remote, nullptr};
    for (size_t i = 0; i < steps.size(); ++i) {
        int status = execute(context, steps[i]);
        if (status == EXIT_OK) continue;
        if (i + 1 < steps.size()) {
            std::string left;
            // Lists the commands from their words in the chain, so for a v4l2-ctl spelling the
            // note shows the command it was rewritten to.
            for (size_t j = i + 1; j < steps.size(); ++j)
                left += (left.empty() ? "'" : ", '") + commandText(chain[j]) + "'";
            note("not run after the failure: " + left);
        }
        return status;
    }
    return EXIT_OK;
}

void printVersion() {
    outLine("sensorctl %s (libsensordll %s, simulated image-algorithm library)", SENSORCTL_VERSION, SENSORCTL_VERSION);
}

// Objects are made in the order of need: the options, the chain, the remote operations and then
// the session. The early returns therefore leave before a controller is started or a daemon is
// asked for anything.
int runProgram(const Args& args) {
    Options options;
    size_t pos = 0;
    int status = parseOptions(args, pos, options);
    if (status != EXIT_OK) return status;
    // Help is tested before version, and both end the run even when commands follow.
    if (options.help) {
        printProgramHelp();
        return EXIT_OK;
    }
    if (options.version) {
        printVersion();
        return EXIT_OK;
    }
    Args words(args.begin() + pos, args.end());
    // The spellings of v4l2-ctl stand for commands of a chain.
    if (options.listing != 0 || !options.controlCommands.empty()) {
        const char* spelling = options.listing == 1   ? "-l"
                               : options.listing == 2 ? "-L"
                               : options.listing == 3 ? "--all"
                                                      : "-C/-c";
        // Commands may follow only as a chain: -c brightness=60 -- flush
        // (the options end at that "--").
        bool chained = pos > 0 && args[pos - 1] == "--";
        // Without the '--' a following word could be meant as part of the option or as a command,
        // so it is refused. pos is the index of the first word after the options, which makes
        // args[pos - 1] the last word they used.
        if (!words.empty() && !chained) return usageError(spelling, "takes no command after it but '-- COMMAND'");
        // Keeps the user's own commands aside while words is built anew, since they must run after
        // the rewritten ones. '-c brightness=60 -- flush' ends as the chain 'set brightness=60 --
        // flush'.
        Args after;
        if (!words.empty()) after.push_back("--");
        after.insert(after.end(), words.begin(), words.end());
        words.clear();
        for (const Args& command : options.controlCommands) {
            if (!words.empty()) words.push_back("--");
            // Each of these commands must hold at least one word, because the lines below read its
            // front and insert before its last word: 'get brightness' becomes 'get --v4l2
            // brightness'.
            words.insert(words.end(), command.begin(), command.end());
            // -C answers as v4l2-ctl does: "brightness: 50", or with -k "50".
            if (command.front() == "get") words.insert(words.end() - 1, options.concise ? "--concise" : "--v4l2");
        }
        // Separates a listing from the control commands before it. With a listing alone nothing
        // stands in words yet, and a leading '--' would make an empty command.
        if (options.listing != 0 && !words.empty()) words.push_back("--");
        if (options.listing == 1) words.insert(words.end(), {"list"});
        if (options.listing == 2) words.insert(words.end(), {"list", "--menus"});
        // The --all spelling becomes two steps, so the list is not printed if status fails.
        if (options.listing == 3) words.insert(words.end(), {"status", "--", "list"});
        words.insert(words.end(), after.begin(), after.end());
    }
    // Appended as a last step, so it runs after the others have succeeded. The test for empty
    // words lets a run without a command get the message below, where '-- flush' alone would be
    // reported as a stray separator.
    if (options.flush && !words.empty()) words.insert(words.end(), {"--", "flush"});
    if (words.empty()) return usageError("", "no command given (see sensorctl --help)");
    std::vector<Args> chain;
    status = splitChain(words, chain);
    if (status != EXIT_OK) return status;
    // Declared before the session and kept to the end of the function, because the Context in
    // runChain holds a plain pointer to it. It stays empty without --connect, and that null
    // pointer is how the steps tell the two cases apart.
    std::unique_ptr<sensorops::HttpOperations> remote;
    if (options.connect) {
        // Names an option that applies to a controller on this machine. With --connect such an
        // option is refused, so the user is not left believing that it shaped the daemon's device.
        std::string local = localOnlyOption(options);
        if (!local.empty())
            return usageError(local, "has no use with --connect: the daemon's device folder, module and clock hold");
        remote.reset(new sensorops::HttpOperations(options.address, options.token));
    }
    // Constructing the session does not yet give an open one; execute opens it at the first
    // command that needs a device. A run of 'help' alone goes without.
    Session session(options);
    status = runChain(session, remote.get(), chain);
    // Done after a failed chain as well, since steps before the failure may have applied values.
    // The warning does not change the exit status. The test skips runs in which no session was
    // opened.
    if (session.isOpen()) warnIfUnsaved(session, RunEnd::CommandLine);
    return status;
}

}  // namespace

// The table is built during static initialisation, so it must not be read from the initialiser of
// a static object in another source file: the order between files is not fixed.
const std::vector<Command>& commands() { return kCommands; }

// The match is exact and includes the case. The pointer stays valid for the whole run, and nullptr
// means an unknown name.
const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

void printProgramHelp() {
    outText(
        "usage: sensorctl [OPTIONS] COMMAND [ARGS...] [-- COMMAND [ARGS...]]...\n"
        "\n"
        "Runs the image-sensor parameter controller (libsensordll.so) on this machine\n"
        "against the simulated image-algorithm library, on a device folder that stands\n"
        "for the camera's file system. Commands joined by '--' run one after the other\n"
        "on one start of the controller ('set brightness=75 -- flush'); the first that\n"
        "fails ends the run.\n"
        "\n"
        "Options:\n");
    outText(optionsHelp());
    outText("\nCommands:\n");
    for (const Command& command : kCommands) {
        if (command.place == SHELL_ONLY) continue;
        // Pads the usage to 30 characters. A longer one is printed whole and moves its summary out
        // of the column.
        outLine("  %-30s %s", command.usage, command.summary);
    }
    outText("\n");
    outText(kKeyHelp);
    outText(
        "\n"
        "With --connect the commands run against a running sensord instead\n"
        "(sensorctl --connect=127.0.0.1:8080 set brightness=70, then get brightness\n"
        "in a later run): values stay in the daemon until a flush, as on the camera.\n"
        "Commands that need the simulator on this machine (day, demo, keys, all,\n"
        "trace) are refused there; 'watch' runs only there.\n"
        "\n"
        "Each run starts the controller afresh: values that 'set' applies are stored\n"
        "only by 'flush' in the same run (or shell), as on the camera's flash; a run\n"
        "that ends with changes no flush stored says so. The library's sensor thread\n"
        "is held, so that every run is reproducible; 'day' shows its automatic\n"
        "switching.\n"
        "\n"
        "Exit status: 0 success, 1 an operation failed, 2 usage error (watch: 3\n"
        "when its --timeout passed first).\n");
}

// Builds the text from the table entry, so changes to usage, summary or options show up here
// without further edits.
void printCommandHelp(const Command& command) {
    outLine("usage: sensorctl [OPTIONS] %s", command.usage);
    outLine("%s", "");
    // Makes a sentence of the summary: 'store the current scheme on flash' prints as 'Store the
    // current scheme on flash.' The summary must not be empty, because summary + 1 would then
    // point past its end. The cast is needed because toupper is undefined for negative char
    // values.
    outLine("%c%s.", toupper(static_cast<unsigned char>(command.summary[0])), command.summary + 1);
    // A command without a longer text has "" here and not a null pointer, which this test would
    // read through.
    if (command.help[0] != '\0') outText(command.help);
    if (!command.options.empty()) {
        outText("\nOptions:\n");
        for (const CommandOption& o : command.options) {
            std::string head = std::string(o.name) + (o.valueName != nullptr ? std::string(" ") + o.valueName : "");
            outLine("  %-18s %s", head.c_str(), o.help);
        }
    }
    // The search minds the case: it finds KEY in the usage of get, set, restore and watch, but not
    // in that of 'keys'.
    if (strstr(command.usage, "KEY") != nullptr) {
        outText("\n");
        outText(kKeyHelp);
    }
}

// Runs one command on a context that the caller keeps, so session and mode carry over from call to
// call. It reads no '--' chains and passes false for chained. The Prepared is new for each call,
// so no arguments remain from the last one.
int runCommand(Context& context, const Args& words) {
    Prepared p;
    int status = prepare(words, context.inShell, false, p);
    if (status != EXIT_OK) return status;
    return execute(context, p);
}

int currentScheme(ISensorController& ctl) {
    // Stays -1, which is no scheme index, if the controller does not write a value; the call's own
    // result is not looked at.
    int scheme = -1;
    ctl.getParamScheme(scheme);
    return scheme;
}

// Any value other than 0 counts as automatic.
const char* modeName(int mode) { return mode == 0 ? "manual" : "automatic"; }

// Parses the options twice: once quietly to learn how output is to be filtered, and again in
// runProgram, which reports the errors.
int runMain(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    // The reports' filter is set up before anything can print; the options
    // say how it filters, so they are looked at first (errors come later).
    Options options;
    size_t pos = 0;
    // Even when this fails, whatever was read into options up to then still decides the filter and
    // the colour for the error message that follows.
    bool usable = parseOptionsQuietly(args, pos, options);
    // The demo is a tour of sensorctl: the library's reports would only
    // hide it.
    bool demo = usable && pos < args.size() && args[pos] == "demo";
    // --quiet and the demo take precedence over --verbose; with none of them, failures alone are
    // reported.
    Reports reports = options.quiet || demo ? Reports::Off : (options.verbose ? Reports::All : Reports::Failures);
    bool color = options.color == ColorMode::Always || (options.color == ColorMode::Auto && stderrIsTerminal());
    setupOutput(reports, color);
    // Silence needs options that parsed, so the message about a wrong option is still shown when
    // --silent was given with it.
    setSilent(usable && options.silent);
    int status = runProgram(args);
    // The session is local to runProgram and so is gone by now; whatever its destruction prints
    // comes before the output is finished.
    finishOutput();
    return status;
}

}  // namespace sensorctl
