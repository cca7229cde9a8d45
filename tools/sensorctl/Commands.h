// The commands: their table, their help and their dispatch.
#ifndef SENSORCTL_COMMANDS_H
#define SENSORCTL_COMMANDS_H

#include <string>
#include <vector>

#include "Session.h"

namespace sensorctl {

typedef std::vector<std::string> Args;

struct Context {
    Session& session;
    bool inShell;  // shell and demo: several commands on one init
};

typedef int (*CommandFn)(Context& context, const Args& args);

enum CommandPlace { ANYWHERE, NOT_IN_SHELL, SHELL_ONLY };

struct Command {
    const char* name;
    const char* usage;    // "get KEY..."
    const char* summary;  // one line for the program's help
    const char* help;     // the rest of "COMMAND --help"
    CommandFn run;
    CommandPlace place;
};

const std::vector<Command>& commands();
const Command* findCommand(const std::string& name);

// Runs words[0] with the rest as its arguments; "--help" or "-h" among
// them prints the command's help instead. Returns the exit status.
int runCommand(Context& context, const Args& words);

void printProgramHelp();
void printCommandHelp(const Command& command);

// The program: options, then one command.
int runMain(int argc, char** argv);

}  // namespace sensorctl

#endif
