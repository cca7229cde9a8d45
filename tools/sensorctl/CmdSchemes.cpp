// scheme, mode, flush and reset, and what is left unsaved at the end.
#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "SensorFile.h"
#include "SensorTypes.h"

namespace sensorctl {

namespace {

// The current scheme, with the factory table named as such.
int printScheme(sensorops::Operations& ops, const char* command) {
    sensorops::Current s;
    sensorops::Outcome o = ops.current(s);
    if (!o.ok()) return refused(command, o);
    // The factory table's number is schemeSum itself, one past the last ordinary scheme: with a
    // schemeSum of 4, schemes 0 to 3 print plainly and 4 gets the suffix.
    outLine("scheme %d%s", s.scheme, s.scheme == s.schemeSum ? " (factory table)" : "");
    return EXIT_OK;
}

}  // namespace

// Turns a failed outcome into the exit status of a command. Invalid and BadRequest count as the
// caller's mistake and go through usageError; any other fault prints its reason through failure
// and gives EXIT_FAILED. Callers test ok() first, since nothing here handles a success.
int refused(const char* command, const sensorops::Outcome& outcome) {
    if (outcome.fault == sensorops::Fault::Invalid || outcome.fault == sensorops::Fault::BadRequest)
        return usageError(command, outcome.reason);
    // A refusal of several parts: one line each.
    size_t start = 0;
    while (true) {
        size_t end = outcome.reason.find('\n', start);
        // For the reason "a\nb" the first pass finds end 1 and prints "a", then start becomes 2;
        // the second finds no newline, prints "b" and returns. An empty reason still gives one
        // line.
        failure(command, outcome.reason.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return EXIT_FAILED;
        start = end + 1;
    }
}

int checkScheme(const char* command, const Args& args, const Flags&) {
    int32_t wanted = 0;
    // No argument is valid, as cmdScheme then only prints. The parsed number is dropped here, and
    // whether such a scheme exists is left to setScheme.
    if (!args.empty() && !parseInt32(args[0], wanted))
        return usageError(command, "'" + args[0] + "' is not a scheme number");
    return EXIT_OK;
}

int checkMode(const char* command, const Args& args, const Flags&) {
    // The text must match exactly, so "01" is refused. cmdMode relies on this: it takes anything
    // but "1" as 0.
    if (!args.empty() && args[0] != "0" && args[0] != "1")
        return usageError(command, "'" + args[0] + "' is not a mode (0 manual, 1 automatic)");
    return EXIT_OK;
}

int cmdScheme(Context& c, const Args& args) {
    if (!args.empty()) {
        int32_t wanted = 0;
        int scheme = -1;
        // The result is ignored because checkScheme has to have accepted the same text beforehand;
        // without that check a failed parse would still go on to setScheme.
        parseInt32(args[0], wanted);
        sensorops::Outcome o = c.ops->setScheme(wanted, scheme);
        if (!o.ok()) return refused("scheme", o);
        // A switch that the sensor thread undoes at once is said so.
        sensorops::Current now;
        // A failed read here only skips the notice; printScheme below reads again and reports the
        // failure.
        if (c.ops->current(now).ok()) {
            std::string notice = sensorops::switchBackNotice(now, scheme);
            if (!notice.empty()) warning("scheme " + std::to_string(scheme) + ": " + notice);
        }
    }
    return printScheme(*c.ops, "scheme");
}

int cmdMode(Context& c, const Args& args) {
    int mode = -1;
    sensorops::Outcome o;
    if (!args.empty()) {
        o = c.ops->setMode(args[0] == "1" ? 1 : 0, mode);
    } else {
        sensorops::Current s;
        o = c.ops->current(s);
        mode = s.mode;
    }
    // One test serves both branches, and it must come before the print: after a failure mode may
    // hold no real value.
    if (!o.ok()) return refused("mode", o);
    outLine("mode %d (%s)", mode, modeName(mode));
    return EXIT_OK;
}

int flushCurrentScheme(sensorops::Operations& ops) {
    sensorops::Stored stored;
    sensorops::Outcome o = ops.flush(stored);
    if (!o.ok()) return refused("flush", o);
    outLine("%s", sensorops::storedText(stored).c_str());
    return EXIT_OK;
}

int cmdFlush(Context& c, const Args&) { return flushCurrentScheme(*c.ops); }

int cmdReset(Context& c, const Args&) {
    int scheme = -1;
    sensorops::Outcome o = c.ops->reset(scheme);
    if (!o.ok()) return refused("reset", o);
    outLine("every scheme back to the factory defaults");
    // The reset is already done here, so a failure to read the scheme back gives a failing status
    // although the tables were reset.
    return printScheme(*c.ops, "reset");
}

namespace {

// The changes of one scheme's table against its file: "brightness 50 -> 75".
std::vector<std::string> unsavedChanges(Session& session, const std::vector<KeyVal>& factory, int scheme) {
    std::vector<std::string> changes;
    std::string bytes, why;
    std::vector<KeyVal> records;
    // A file that cannot be read or is damaged was named at the start.
    if (!readFileBytes(schemeFilePath(scheme), bytes, why) || !readSchemeRecords(bytes, factory, records, why))
        return changes;
    for (const KeyVal& record : records) {
        u32 value = 0;
        // A key for which the cache returns -1 has no value to compare and is left out.
        if (session.controller().getKeyValFromCache(static_cast<u32>(scheme), record.key, value) == -1) continue;
        // The cache holds unsigned values and the file signed ones: a cached 0xFFFFFFFB is -5 and
        // equals a record of -5.
        if (static_cast<int32_t>(value) == record.value) continue;
        const char* name = keyName(record.key);
        changes.push_back((name != nullptr ? shortName(name) : keyLabel(record.key)) + " " +
                          std::to_string(record.value) + " -> " + std::to_string(static_cast<int32_t>(value)));
    }
    return changes;
}

}  // namespace

// Compares each scheme's cached table with its file and prints at most one warning per session.
// Returns true only when this call printed it, so a caller can tell a first quit from a repeated
// one.
bool warnIfUnsaved(Session& session, RunEnd end) {
    if (session.unsavedWarned() || !session.isOpen()) return false;
    std::vector<KeyVal> factory = session.factoryTable();
    std::string schemes, changes;
    size_t n = 0;
    // The bound leaves out number schemeSum, the factory table.
    for (int i = 0; i < session.facts().schemeSum; ++i) {
        std::vector<std::string> found = unsavedChanges(session, factory, i);
        if (found.empty()) continue;
        schemes += std::string(schemes.empty() ? "" : ", ") + std::to_string(i);
        // n counts every change but only the first three are spelled out: five changes give three
        // and "and 2 more".
        for (const std::string& change : found)
            if (++n <= 3) changes += std::string(changes.empty() ? "" : ", ") + change;
    }
    // Returning before the mark is set lets a later call look again and warn about changes made
    // since.
    if (n == 0) return false;
    if (n > 3) changes += " and " + std::to_string(n - 3) + " more";
    session.setUnsavedWarned();
    // Numbers are joined with ", ", so a comma means at least two schemes.
    bool several = schemes.find(',') != std::string::npos;
    std::string head = std::string(several ? "schemes " : "scheme ") + schemes + (several ? " have" : " has") +
                       " changes that no flush stored (" + changes + ")";
    switch (end) {
    case RunEnd::ShellQuit:
        warning(head +
                ": 'flush' stores the current scheme, 'restore-last' drops its changes, 'quit' again leaves "
                "without storing");
        break;
    case RunEnd::ShellEnd:
        warning(head + "; they are lost as the shell ends: a 'flush' line stores the current scheme");
        break;
    case RunEnd::CommandLine:
        warning(head +
                "; they are lost as this run ends: join '-- flush' to the command (sensorctl set ... -- flush, "
                "sensorctl -c ... -- flush) or give --flush (sensorctl --flush -c ..., sensorctl set --flush ...)");
        break;
    }
    return true;
}

}  // namespace sensorctl
