// The command functions (one source file per group) and what they share.
#ifndef SENSORCTL_COMMANDHANDLERS_H
#define SENSORCTL_COMMANDHANDLERS_H

#include <stdint.h>

#include <string>

#include "Commands.h"

namespace sensorctl {

// Status and map (CmdStatus.cpp).
int cmdStatus(Context& c, const Args& args);
int cmdKeys(Context& c, const Args& args);

// Parameters (CmdParams.cpp).
int cmdGet(Context& c, const Args& args);
int cmdSet(Context& c, const Args& args);
int cmdAll(Context& c, const Args& args);
int cmdRestore(Context& c, const Args& args);
int cmdRestoreLast(Context& c, const Args& args);

// Schemes and modes (CmdSchemes.cpp).
int cmdScheme(Context& c, const Args& args);
int cmdMode(Context& c, const Args& args);
int cmdFlush(Context& c, const Args& args);
int cmdReset(Context& c, const Args& args);

// Lens (CmdLens.cpp).
int cmdFocusFar(Context& c, const Args& args);
int cmdFocusNear(Context& c, const Args& args);
int cmdIrisUp(Context& c, const Args& args);
int cmdIrisDown(Context& c, const Args& args);
int cmdZoomIn(Context& c, const Args& args);
int cmdZoomOut(Context& c, const Args& args);
int cmdZoom(Context& c, const Args& args);
int cmdFocus(Context& c, const Args& args);

// Style documents (CmdStyle.cpp).
int cmdStyle(Context& c, const Args& args);
int cmdMerge(Context& c, const Args& args);

// A day of the sensor thread (CmdDay.cpp).
int cmdDay(Context& c, const Args& args);

// Sessions of several commands (CmdShell.cpp, CmdDemo.cpp).
int cmdShell(Context& c, const Args& args);
int cmdTrace(Context& c, const Args& args);
int cmdHelp(Context& c, const Args& args);
int cmdDemo(Context& c, const Args& args);

// Usage error unless the command got between min and max arguments.
int checkArgCount(const char* command, const Args& args, size_t min, size_t max);

// Brings the device up; EXIT_OK or EXIT_FAILED after the report.
int openDevice(Context& c);

// Number of user schemes (the factory table has this index).
int schemeSum();

// The current scheme, and the words that follow a scheme or a mode when
// they are printed.
int currentScheme(ISensorController& ctl);
const char* factoryNote(int scheme);  // " (factory table)" or ""
const char* modeName(int mode);       // "manual" or "automatic"

// A scheme's time window: KEY_SCHEME_ENABLE to KEY_SCHEME_END_MIN, first
// in every table.
enum { WINDOW_SIZE = 5 };
struct Window {
    bool known = false;
    int32_t values[WINDOW_SIZE] = {0, 0, 0, 0, 0};
};
// The current scheme's window as applied.
Window appliedWindow(ISensorController& ctl);
// "HH:MM-HH:MM".
std::string spanText(const Window& w);

}  // namespace sensorctl

#endif
