// The command functions (one source file per group) and what they share.
#ifndef SENSORCTL_COMMANDHANDLERS_H
#define SENSORCTL_COMMANDHANDLERS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "SharedNames.h"

namespace sensorctl {

// Status and map (CmdStatus.cpp).
int cmdStatus(Context& c, const Args& args);

// The controls with their ranges (CmdList.cpp).
int cmdList(Context& c, const Args& args);
int checkList(const char* command, const Args& args, const Flags& flags);
// The catalog as list prints it, in the form the flags ask for.
int printCatalog(const DeviceCatalog& catalog, const Flags& flags);
int cmdKeys(Context& c, const Args& args);

// Parameters (CmdParams.cpp).
int cmdGet(Context& c, const Args& args);
int cmdSet(Context& c, const Args& args);
int cmdAll(Context& c, const Args& args);
int cmdRestore(Context& c, const Args& args);
int cmdRestoreLast(Context& c, const Args& args);
int checkKeys(const char* command, const Args& args, const Flags& flags);
int checkSet(const char* command, const Args& args, const Flags& flags);

// What set and get read from their arguments (checked before they run).
struct Setting {
    u32 key;
    int32_t value;
    std::string text;        // as given: "brightness=75"
    std::string keyWords;    // a key named by its label ("wdr strength"), found in the style at run time
    std::string valueWords;  // a menu value named by its label ("manual")
};
int readSettings(const Args& args, std::vector<Setting>& settings);
// A key as given: its number, or the words of its label to be looked up.
struct KeyRef {
    u32 key;
    std::string words;
};
int readKeys(const char* command, const Args& args, std::vector<KeyRef>& keys);
// Looks up the keys and menu values given by label; a usage error names
// what no label (or several) matches.
int resolveKeys(const char* command, sensorops::Operations& ops, std::vector<KeyRef>& keys);
int resolveSettings(sensorops::Operations& ops, std::vector<Setting>& settings);
// What get says of a key outside the table: the library answers for it,
// and it is asked with the key's own number, which for a few keys is not
// the command that set sends.
std::string outsideTableRemark(u32 key);
// A value as get prints it, in the form the flags ask for: where the
// table and the image-algorithm library differ, both ("(in the table;
// the lens is at 16640)"), or with --v4l2 and --concise the table's value
// and a note on standard error.
void printValue(const Flags& flags, u32 key, const sensorops::Value& value);

// Schemes and modes (CmdSchemes.cpp).
int cmdScheme(Context& c, const Args& args);
int cmdMode(Context& c, const Args& args);
int cmdFlush(Context& c, const Args& args);
int cmdReset(Context& c, const Args& args);
int checkScheme(const char* command, const Args& args, const Flags& flags);
int checkMode(const char* command, const Args& args, const Flags& flags);

// Stores the current scheme and says so; the status of flush.
int flushCurrentScheme(sensorops::Operations& ops);

// The warning when the current scheme's table holds changes that no flush
// stored (once per run), with what to do at that point: at the end of a
// command line, at a quit in the shell, at the end of the shell's input.
// Whether there were such changes.
enum class RunEnd { CommandLine, ShellQuit, ShellEnd };
bool warnIfUnsaved(Session& session, RunEnd end);

// Settings backup and scheme copy (CmdBackup.cpp).
int cmdExport(Context& c, const Args& args);
int cmdImport(Context& c, const Args& args);
int cmdCopyScheme(Context& c, const Args& args);
int checkImport(const char* command, const Args& args, const Flags& flags);
int checkCopyScheme(const char* command, const Args& args, const Flags& flags);

// Lens (CmdLens.cpp).
int cmdFocusFar(Context& c, const Args& args);
int cmdFocusNear(Context& c, const Args& args);
int cmdIrisUp(Context& c, const Args& args);
int cmdIrisDown(Context& c, const Args& args);
int cmdZoomIn(Context& c, const Args& args);
int cmdZoomOut(Context& c, const Args& args);
int cmdZoom(Context& c, const Args& args);
int cmdFocus(Context& c, const Args& args);
int checkPosition(const char* command, const Args& args, const Flags& flags);
void printFocusPosition(int position);
void printZoomPosition(int position, int ratio);  // ratio in thousandths, -1 above 16x

// Style documents (CmdStyle.cpp).
int cmdStyle(Context& c, const Args& args);
void printDocument(const std::string& text);
int cmdMerge(Context& c, const Args& args);
int checkMerge(const char* command, const Args& args, const Flags& flags);

// The changes of controls on sensord's change stream (CmdWatch.cpp).
int cmdWatch(Context& c, const Args& args);
int checkWatch(const char* command, const Args& args, const Flags& flags);
// A key as v4l2-ctl spells a control (CmdParams.cpp).
std::string v4l2Name(u32 key);

// A day of the sensor thread (CmdDay.cpp).
int cmdDay(Context& c, const Args& args);

// A refusal of the operations as the command's failure (a value the
// controller does not take is a usage error).
int refused(const char* command, const sensorops::Outcome& outcome);

// Sessions of several commands (CmdShell.cpp, CmdDemo.cpp).
int cmdShell(Context& c, const Args& args);
int cmdTrace(Context& c, const Args& args);
int cmdHelp(Context& c, const Args& args);
int cmdDemo(Context& c, const Args& args);
int checkTrace(const char* command, const Args& args, const Flags& flags);

// Number of user schemes (the factory table has this index).

// The current scheme, and the words that follow a scheme or a mode when
// they are printed.
int currentScheme(ISensorController& ctl);
const char* modeName(int mode);       // "manual" or "automatic"

}  // namespace sensorctl

#endif
