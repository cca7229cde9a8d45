// The commands: their table with the rules each one carries (arguments,
// options, whether it needs the device, where it may run), their help and
// their dispatch.
#ifndef SENSORCTL_COMMANDS_H
#define SENSORCTL_COMMANDS_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "Operations.h"
#include "Session.h"
#include "SharedNames.h"

namespace sensorops {
class HttpOperations;
}

namespace sensorctl {

typedef std::vector<std::string> Args;

// The options given to one command: name ("--menus") to value ("" for a
// switch).
struct Flags {
    std::map<std::string, std::string> values;
    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string get(const std::string& name, const std::string& fallback = "") const {
        auto it = values.find(name);
        return it != values.end() ? it->second : fallback;
    }
};

struct Context {
    Session& session;
    bool inShell;  // shell and demo: several commands on one init
    Flags flags;   // the running command's options
    sensorops::HttpOperations* remote = nullptr;  // --connect: the sensord the commands run against
    sensorops::Operations* ops = nullptr;         // where a command that needs the device runs
};

// A command's check reads its arguments before anything runs (usage
// errors only); its run does the work, on a running controller when the
// command needs the device.
typedef int (*CheckFn)(const char* command, const Args& args, const Flags& flags);
typedef int (*CommandFn)(Context& context, const Args& args);

enum CommandPlace { ANYWHERE, NOT_IN_SHELL, SHELL_ONLY };

struct CommandOption {
    const char* name;       // "--format"
    const char* valueName;  // "FORMAT", or null for a switch
    const char* help;       // one line
};

const size_t ANY_NUMBER = static_cast<size_t>(-1);

struct Command {
    const char* name;
    const char* usage;    // "get KEY..."
    const char* summary;  // one line for the program's help
    const char* help;     // the rest of "COMMAND --help"
    CommandFn run;
    CommandPlace place;
    size_t minArgs;  // arguments other than options
    size_t maxArgs;
    bool needsDevice;
    std::vector<CommandOption> options;
    CheckFn check;  // null: the counts say all
    // Why the command cannot run against sensord (--connect); null when it
    // can: a command that needs the device then runs through the operations.
    const char* notConnected = nullptr;
};

const std::vector<Command>& commands();
const Command* findCommand(const std::string& name);

// Runs words[0] with the rest as its arguments; "--help" or "-h" among
// them prints the command's help instead. Returns the exit status.
int runCommand(Context& context, const Args& words);

void printProgramHelp();
void printCommandHelp(const Command& command);

// The program: options, then one command or several joined by "--".
int runMain(int argc, char** argv);

}  // namespace sensorctl

#endif
