// export, import and copy-scheme: the settings of every scheme as one
// file, and one scheme's table into another.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "KeyNames.h"
#include "Numbers.h"
#include "Output.h"
#include "SafeFile.h"
#include "SchemeStore.h"
#include "SettingsFile.h"

namespace sensorctl {

namespace {

// Far above any device's settings (100 keys of 5 schemes take some 20 KiB).
const size_t kMaxSettingsBytes = 1 << 20;

// Fetches the number of user schemes. They are numbered from 0, so with a count of 5 the last one
// is 4, and number 5 stands for the factory table. schemeSum is written only when EXIT_OK is
// returned; on any other status the caller just passes the status on.
int schemeCount(const char* command, sensorops::Operations& ops, int& schemeSum) {
    sensorops::Current now;
    sensorops::Outcome o = ops.current(now);
    if (!o.ok()) return refused(command, o);
    schemeSum = now.schemeSum;
    return EXIT_OK;
}

// The controls of the table's keys, in table order (the catalog gives the
// ranges, the table the keys).
int tableControls(const char* command, sensorops::Operations& ops, std::vector<Control>& controls) {
    sensorops::DeviceCatalog catalog;
    std::vector<KeyVal> table;
    sensorops::Outcome o = ops.catalog(catalog);
    // Scheme 0 only supplies the list of keys here; its values are not used. The resulting
    // controls then serve to check the tables of other schemes too.
    if (o.ok()) o = ops.schemeTable(0, table);
    if (!o.ok()) return refused(command, o);
    controls.clear();
    for (const KeyVal& kv : table) {
        // A key without a control stops the whole command. Skipping it would let its value through
        // unchecked and leave the controls out of step with the rows of the table.
        const Control* c = sensorops::findControl(catalog.controls, kv.key);
        if (c == nullptr)
            return failure(command,
                           keyLabel(kv.key) + " of the scheme table is not in the UI style: it cannot be checked");
        controls.push_back(*c);
    }
    return EXIT_OK;
}

// The result is whether error is still empty at the end, so the caller has to pass it in empty.
// Text is appended, so that too should start empty.
bool readInput(const std::string& file, std::string& text, std::string& error) {
    FILE* in = file == "-" ? stdin : fopen(file.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + file + ": " + strerror(errno);
        return false;
    }
    // Reading goes block by block and ends once the text has passed the limit, so endless input
    // cannot fill the memory: text holds at most 1048576 + 8192 bytes.
    char buf[8192];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0 && text.size() <= kMaxSettingsBytes) text.append(buf, n);
    // The error state has to be taken before fclose, after which the stream may no longer be used.
    // Standard input is not ours to close.
    bool failed = ferror(in) != 0;
    if (in != stdin) fclose(in);
    if (failed) error = "cannot read " + file;
    if (text.size() > kMaxSettingsBytes) error = file + " is larger than 1 MiB: not a settings file";
    return error.empty();
}

std::string inputName(const std::string& file) { return file == "-" ? "standard input" : file; }

// The tables of every user scheme, in order.
int readAllTables(const char* command, sensorops::Operations& ops, std::vector<std::vector<KeyVal>>& tables) {
    int schemeSum = 0;
    int status = schemeCount(command, ops, schemeSum);
    // A failed count leaves status set and skips the loop. A scheme that cannot be read ends it at
    // once, so a caller seeing EXIT_OK has a table for each scheme, with the index as scheme
    // number.
    for (int i = 0; status == EXIT_OK && i < schemeSum; ++i) {
        std::vector<KeyVal> table;
        sensorops::Outcome o = ops.schemeTable(i, table);
        if (!o.ok()) return refused(command, o);
        tables.push_back(table);
    }
    return status;
}

// With 5 schemes and a request for 7 this gives "scheme 7 out of range 0 to 5 (5 is the factory
// table)".
std::string outOfRange(int scheme, int schemeSum) {
    return "scheme " + std::to_string(scheme) + " out of range 0 to " + std::to_string(schemeSum) + " (" +
           std::to_string(schemeSum) + " is the factory table)";
}

}  // namespace

int checkImport(const char* command, const Args& args, const Flags&) {
    if (args[0].empty()) return usageError(command, "the file name is empty ('-' reads standard input)");
    return EXIT_OK;
}

int checkCopyScheme(const char* command, const Args& args, const Flags&) {
    int32_t from = 0, to = 0;
    // In this loop from is just a scratch variable: both words must parse before either is used,
    // and the proper values are read below.
    for (const std::string& a : args)
        if (!parseInt32(a, from)) return usageError(command, "'" + a + "' is not a scheme number");
    parseInt32(args[0], from);
    parseInt32(args[1], to);
    if (from == to) return usageError(command, "scheme " + args[0] + " onto itself: give two different schemes");
    return EXIT_OK;
}

int cmdExport(Context& c, const Args& args) {
    std::vector<std::vector<KeyVal>> tables;
    // All tables are in memory before the output is touched, so a scheme that cannot be read
    // leaves an existing export file as it was.
    int status = readAllTables("export", *c.ops, tables);
    if (status != EXIT_OK) return status;
    std::string text = sensorops::settingsText(tables);
    // Only the settings text goes out in this case. A summary line would end up inside the
    // exported text.
    if (args[0] == "-") {
        outText(text);
        return EXIT_OK;
    }
    std::string error;
    if (!writeFileSafely(args[0], text, error)) return failure("export", error + "; nothing exported");
    outLine("%zu schemes exported to %s", tables.size(), args[0].c_str());
    return EXIT_OK;
}

int cmdImport(Context& c, const Args& args) {
    const std::string& file = args[0];
    if (file == "-" && c.inShell)
        return usageError("import", "'-' cannot be read inside the shell: its commands come from standard input");
    std::string text, error;
    // The input is read before the device is asked anything, so a wrong file name fails without a
    // single request.
    if (!readInput(file, text, error)) return failure("import", error + "; nothing was imported");
    int schemeSum = 0;
    std::vector<Control> controls;
    int status = schemeCount("import", *c.ops, schemeSum);
    if (status == EXIT_OK) status = tableControls("import", *c.ops, controls);
    if (status != EXIT_OK) return status;
    std::vector<std::vector<KeyVal>> tables;
    // The text is checked as a whole against the controls and the number of schemes before the
    // first store, which is why a refusal here can say that nothing was imported.
    sensorops::Outcome o = sensorops::readSettingsText(text, controls, schemeSum, tables);
    if (!o.ok()) {
        o.reason = inputName(file) + ": " + o.reason + "; nothing was imported";
        return refused("import", o);
    }
    std::vector<sensorops::SchemeTable> wanted;
    // The position in tables becomes the scheme number: tables[2] is stored as scheme 2.
    for (size_t i = 0; i < tables.size(); ++i) wanted.push_back(sensorops::SchemeTable{static_cast<int>(i), tables[i]});
    std::vector<int> stored;
    o = sensorops::storeSchemeTables(*c.ops, wanted, stored, [](int scheme) { outLine("scheme %d stored", scheme); });
    // Unlike the refusals above, this one does not say that nothing was imported: the callback may
    // already have reported some schemes as stored.
    if (!o.ok()) return refused("import", o);
    outLine("%zu schemes imported from %s", stored.size(), inputName(file).c_str());
    return EXIT_OK;
}

int cmdCopyScheme(Context& c, const Args& args) {
    int32_t from = 0, to = 0;
    parseInt32(args[0], from);
    parseInt32(args[1], to);
    int schemeSum = 0;
    int status = schemeCount("copy-scheme", *c.ops, schemeSum);
    if (status != EXIT_OK) return status;
    // The source may be schemeSum itself, the factory table; the target below may not. With 5
    // schemes, from takes 0 to 5 and to takes 0 to 4.
    if (from < 0 || from > schemeSum) return usageError("copy-scheme", outOfRange(from, schemeSum));
    if (to < 0 || to >= schemeSum)
        return usageError("copy-scheme", to == schemeSum
                                             ? "scheme " + std::to_string(to) +
                                                   " is the factory table, which takes no copy: give 0 to " +
                                                   std::to_string(schemeSum - 1)
                                             : outOfRange(to, schemeSum));
    std::vector<KeyVal> source, target;
    sensorops::Outcome o = c.ops->schemeTable(from, source);
    if (o.ok()) o = c.ops->schemeTable(to, target);
    if (!o.ok()) return refused("copy-scheme", o);
    bool window = c.flags.has("--window");
    // The target's own window stays unless asked for: its place in the day.
    std::vector<KeyVal> table = source;
    // Rows are matched by key, not by position. Only keys from KEY_SCHEME_ENABLE to
    // KEY_SCHEME_END_MIN take the target's value; a window key that the target lacks keeps the
    // source's.
    if (!window)
        for (KeyVal& kv : table)
            for (const KeyVal& own : target)
                if (own.key == kv.key && kv.key >= KEY_SCHEME_ENABLE && kv.key <= KEY_SCHEME_END_MIN)
                    kv.value = own.value;
    std::vector<Control> controls;
    status = tableControls("copy-scheme", *c.ops, controls);
    if (status != EXIT_OK) return status;
    // The check comes after the window is merged in, because source values next to the target's
    // window form a table that neither scheme held before.
    o = sensorops::checkSchemeTable(to, table, controls);
    if (!o.ok()) {
        o.reason = "the copy of scheme " + std::to_string(from) + " into " + o.reason + "; nothing was copied";
        return refused("copy-scheme", o);
    }
    std::vector<int> stored;
    o = sensorops::storeSchemeTables(*c.ops, {sensorops::SchemeTable{to, table}}, stored);
    if (!o.ok()) return refused("copy-scheme", o);
    // The window is taken from the merged table, so the message shows what was stored, with or
    // without --window.
    sensorops::Window w = sensorops::windowOfTable(table);
    std::string name = from == schemeSum ? "the factory table" : "scheme " + std::to_string(from);
    outLine("%s copied into scheme %d and stored (window %s%s)", name.c_str(), to, sensorops::spanText(w).c_str(),
            window ? (" of " + name).c_str() : ", its own, kept");
    return EXIT_OK;
}

}  // namespace sensorctl
