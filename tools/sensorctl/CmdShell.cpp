// shell, and the commands that only make sense around it: trace and help.
#include <string>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "LineReader.h"
#include "Output.h"

namespace sensorctl {

namespace {

// Splits a line into words at blanks; single or double quotes keep blanks
// inside a word. False for an unterminated quote.
bool splitWords(const std::string& line, Args& words) {
    // Goes through the line one character at a time. Quotes may start or end inside a word, so a"b
    // c"d is the single word "ab cd". On an unterminated quote the list may hold the words before
    // it and must not be used.
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char ch : line) {
        if (quote != 0) {
            // Inside quotes only the same kind of quote ends them; the other kind is an ordinary
            // character.
            if (ch == quote)
                quote = 0;
            else
                word += ch;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
            // Marks a word as begun even if nothing follows, so '' gives an empty word instead of
            // none.
            inWord = true;
        } else if (ch == ' ' || ch == '\t' || ch == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (quote != 0) return false;
    // The last word has no blank after it to end it.
    if (inWord) words.push_back(word);
    return true;
}

bool isQuit(const std::string& word) { return word == "quit" || word == "exit"; }

}  // namespace

// Runs each line as a command on the session of the caller, so changes carry over from line to
// line. A failed line does not end the shell; the worst status of all lines is returned at the
// end.
int cmdShell(Context& c, const Args&) {
    // The shell's context starts with empty flags, so flags given to the shell command itself do
    // not reach the lines.
    Context shell{c.session, true, Flags(), c.remote};
    LineReader reader;
    std::vector<std::string> words = shortKeyNames();
    for (const Command& command : commands()) words.push_back(command.name);
    // Added by hand because this loop handles quitting itself, before runCommand sees the line.
    words.push_back("quit");
    reader.setCompletions(words);
    int status = EXIT_OK;
    std::string line;
    bool quitWarned = false;
    while (reader.read("sensorctl> ", line)) {
        Args words;
        if (!splitWords(line, words)) {
            status = worse(status, usageError("shell", "unterminated quote in '" + line + "'"));
            continue;
        }
        // A quoted empty first word is not skipped here: index 0 of an empty string reads as a
        // null character, and the word goes on to runCommand.
        if (words.empty() || words[0][0] == '#') continue;
        reader.remember(line);
        if (isQuit(words[0])) {
            // On a terminal, changes that no flush stored take a second quit.
            if (reader.interactive() && !quitWarned && warnIfUnsaved(c.session, RunEnd::ShellQuit)) {
                quitWarned = true;
                continue;
            }
            break;
        }
        // Another command in between ends the pending quit.
        quitWarned = false;
        status = worse(status, runCommand(shell, words));
    }
    // Reached by quit and by the end of input alike. After a warned quit it prints nothing more,
    // as the session still counts as warned.
    warnIfUnsaved(c.session, RunEnd::ShellEnd);
    return status;
}

int checkTrace(const char* command, const Args& args, const Flags&) {
    if (!args.empty() && args[0] != "on" && args[0] != "off")
        return usageError(command, "'" + args[0] + "' is neither on nor off");
    return EXIT_OK;
}

int cmdTrace(Context& c, const Args& args) {
    // Without an argument the setting is shown and left as it is. checkTrace admits just "on" and
    // "off", so anything but "on" can mean off.
    if (!args.empty()) c.session.setTrace(args[0] == "on");
    outLine("trace %s", c.session.trace() ? "on" : "off");
    return EXIT_OK;
}

int cmdHelp(Context&, const Args& args) {
    if (args.empty()) {
        printProgramHelp();
        return EXIT_OK;
    }
    const Command* command = findCommand(args[0]);
    // An unknown name is a usage error, while help without a name succeeds.
    if (command == nullptr) return usageError("help", "unknown command '" + args[0] + "'");
    printCommandHelp(*command);
    return EXIT_OK;
}

}  // namespace sensorctl
