// scheme, mode, flush and reset, and what is left unsaved at the end.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>

#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "DeviceRoot.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "SensorFile.h"
#include "SensorTypes.h"

namespace sensorctl {

namespace {

void printScheme(int scheme) { outLine("scheme %d%s", scheme, factoryNote(scheme)); }

std::string windowRefusal(int code, const std::string& window) {
    switch (code) {
    case SNS_WINDOW_START_BAD: return "window " + window + " starts after 24:00 (505)";
    case SNS_WINDOW_END_BAD: return "window " + window + " ends after 24:00 (506)";
    case SNS_WINDOW_ORDER_BAD: return "window " + window + " does not start before it ends (507)";
    default: return "the scheme file could not be written (" + std::to_string(code) + ")";
    }
}

// What to do about a refused window.
std::string windowAdvice(const Window& w) {
    int start = w.values[1] * 100 + w.values[2], end = w.values[3] * 100 + w.values[4];
    if (w.values[2] > 59 || w.values[4] > 59) return "; minutes run from 0 to 59";
    if (start > end && end != 0 && start <= 2400)
        return "; a window cannot cross midnight: split it into " + clockText(w.values[1], w.values[2]) +
               "-24:00 and 00:00-" + clockText(w.values[3], w.values[4]) + " (two schemes)";
    if (start > end || start == end) return "; a window ends at 24:00 at the latest and after its start";
    return "";
}

// A file's identity, to tell whether it was replaced.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {0, 0};
};

FileStamp stampOf(const std::string& path) {
    FileStamp s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtime = st.st_mtim;
    return s;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// Why a file cannot be written, as the system says it ("" when it can).
std::string writeFault(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return strerror(errno);
    close(fd);
    return "";
}

// The keys of the factory table, in its order.
std::vector<KeyVal> factoryTable(Session& session) {
    std::vector<KeyVal> table;
    DeviceCatalog catalog;
    std::string error;
    if (!session.readCatalog(catalog, error)) return table;
    for (const Control& c : catalog.controls) {
        u32 value = 0;
        if (session.controller().getKeyValFromCache(static_cast<u32>(schemeSum()), c.key, value) != -1)
            table.push_back(KeyVal{c.key, static_cast<int32_t>(value)});
    }
    return table;
}

// Every scheme file replaced by the reset and sound; else the failure.
int verifyReset(Session& session, const std::vector<FileStamp>& before) {
    std::vector<KeyVal> table = factoryTable(session);
    int status = EXIT_OK;
    for (int i = 0; i < schemeSum(); ++i) {
        std::string path = schemeFilePath(i), bytes, why, fault;
        std::vector<KeyVal> records;
        FileStamp after = stampOf(path);
        if (!readFileBytes(path, bytes, why))
            fault = "is missing (" + why + ")";
        else if (i < static_cast<int>(before.size()) && before[i].exists && sameStamp(before[i], after))
            fault = "was not replaced";
        else if (!readSchemeRecords(bytes, table, records, why))
            fault = "is damaged (" + why + ")";
        if (fault.empty()) continue;
        std::string cause = writeFault(path);
        status =
            failure("reset", "scheme " + std::to_string(i) + "'s file " + path + " " + fault +
                                 (cause.empty() ? "" : ": " + cause) + "; check that the device folder can be written");
    }
    return status;
}

}  // namespace

int checkScheme(const char* command, const Args& args, const Flags&) {
    int32_t wanted = 0;
    if (!args.empty() && !parseInt32(args[0], wanted))
        return usageError(command, "'" + args[0] + "' is not a scheme number");
    return EXIT_OK;
}

int checkMode(const char* command, const Args& args, const Flags&) {
    if (!args.empty() && args[0] != "0" && args[0] != "1")
        return usageError(command, "'" + args[0] + "' is not a mode (0 manual, 1 automatic)");
    return EXIT_OK;
}

int cmdScheme(Context& c, const Args& args) {
    ISensorController& ctl = c.session.controller();
    if (!args.empty()) {
        int32_t wanted = 0;
        parseInt32(args[0], wanted);
        if (wanted < 0 || wanted > schemeSum())
            return usageError("scheme", "scheme " + args[0] + " out of range 0 to " + std::to_string(schemeSum()) +
                                            " (" + std::to_string(schemeSum()) + " is the factory table)");
        if (!ctl.setParamScheme(wanted)) return failure("scheme", "the switch to scheme " + args[0] + " failed");
    }
    printScheme(currentScheme(ctl));
    return EXIT_OK;
}

int cmdMode(Context& c, const Args& args) {
    ISensorController& ctl = c.session.controller();
    if (!args.empty()) ctl.setParamMode(args[0] == "1" ? 1 : 0);
    int mode = -1;
    ctl.getParamMode(mode);
    outLine("mode %d (%s)", mode, modeName(mode));
    return EXIT_OK;
}

int flushCurrentScheme(Session& session) {
    ISensorController& ctl = session.controller();
    int scheme = currentScheme(ctl);
    int result = ctl.flush();
    if (result != SNS_SUCCESS) {
        Window w = appliedWindow(ctl);
        std::string damaged =
            session.currentFileDamaged()
                ? "; the scheme's file is damaged and its window with it: 'sensorctl reset' rebuilds it"
                : "";
        return failure("flush", "scheme " + std::to_string(scheme) + ": " + windowRefusal(result, spanText(w)) +
                                    "; nothing stored" + windowAdvice(w) + damaged);
    }
    if (scheme < 0 || scheme >= schemeSum()) {
        outLine("factory table current: nothing stored");
        return EXIT_OK;
    }
    // The file must now hold the table.
    DeviceCatalog catalog;
    std::string error;
    if (session.readCatalog(catalog, error) && !catalog.fileFault.empty())
        return failure("flush", "scheme " + std::to_string(scheme) + "'s file " + catalog.schemeFile + " " +
                                    catalog.fileFault + " after the flush: " +
                                    (writeFault(catalog.schemeFile).empty() ? std::string("the write failed")
                                                                            : writeFault(catalog.schemeFile)));
    for (const Control& control : catalog.controls) {
        if (!control.unsaved) continue;
        return failure("flush", "scheme " + std::to_string(scheme) + "'s file " + catalog.schemeFile +
                                    " does not hold the table after the flush (" + keyLabel(control.key) + "): " +
                                    (writeFault(catalog.schemeFile).empty() ? std::string("the write failed")
                                                                            : writeFault(catalog.schemeFile)));
    }
    outLine("scheme %d stored", scheme);
    return EXIT_OK;
}

int cmdFlush(Context& c, const Args&) { return flushCurrentScheme(c.session); }

int cmdReset(Context& c, const Args&) {
    ISensorController& ctl = c.session.controller();
    std::vector<FileStamp> before;
    for (int i = 0; i < schemeSum(); ++i) before.push_back(stampOf(schemeFilePath(i)));
    bool ok = ctl.resetParameters();
    int status = verifyReset(c.session, before);
    if (status != EXIT_OK) return status;
    if (!ok) return failure("reset", "the controller did not start again");
    outLine("every scheme back to the factory defaults");
    printScheme(currentScheme(ctl));
    return EXIT_OK;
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
        if (session.controller().getKeyValFromCache(static_cast<u32>(scheme), record.key, value) == -1) continue;
        if (static_cast<int32_t>(value) == record.value) continue;
        const char* name = keyName(record.key);
        changes.push_back((name != nullptr ? shortName(name) : keyLabel(record.key)) + " " +
                          std::to_string(record.value) + " -> " + std::to_string(static_cast<int32_t>(value)));
    }
    return changes;
}

}  // namespace

bool warnIfUnsaved(Session& session, RunEnd end) {
    if (session.unsavedWarned() || !session.isOpen()) return false;
    std::vector<KeyVal> factory = factoryTable(session);
    std::string schemes, changes;
    size_t n = 0;
    for (int i = 0; i < schemeSum(); ++i) {
        std::vector<std::string> found = unsavedChanges(session, factory, i);
        if (found.empty()) continue;
        schemes += std::string(schemes.empty() ? "" : ", ") + std::to_string(i);
        for (const std::string& change : found)
            if (++n <= 3) changes += std::string(changes.empty() ? "" : ", ") + change;
    }
    if (n == 0) return false;
    if (n > 3) changes += " and " + std::to_string(n - 3) + " more";
    session.setUnsavedWarned();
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
                "; they are lost as this run ends: join '-- flush' to the command (sensorctl set ... -- flush) "
                "or use 'set --flush'");
        break;
    }
    return true;
}

}  // namespace sensorctl
