// sensorctl's own output. The library and the simulator print their
// reports on the process's standard output; sensorctl keeps the real
// standard output for its own results (so that "sensorctl style > x.xml"
// or "all --pairs" give clean text) and passes the library's reports on
// to standard error through a filter: by default only failed checks and
// error traces, with --verbose everything, with --quiet nothing; colour
// codes only where colour is wanted.
#ifndef SENSORCTL_OUTPUT_H
#define SENSORCTL_OUTPUT_H

#include <string>
#include "SharedNames.h"

namespace sensorctl {

enum class Reports { Failures, All, Off };

// Sets up the two channels; call once, before the library prints anything.
void setupOutput(Reports reports, bool color);
// Standard output, notes and warnings off (errors stay): --silent.
void setSilent(bool silent);

// Waits until every report printed so far has passed the filter.
void syncReports();

// Ends the filter: the reports still on their way are passed on, and a
// count of the failed checks that were held back is printed.
void finishOutput();

// One line of sensorctl's own output ("\n" appended); safe from any thread.
void outLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text as it is.
void outText(const std::string& text);

// Usage error (exit status 2) and failed operation (exit status 1): one
// line "sensorctl: <where>: <message>" on standard error.
int usageError(const std::string& where, const std::string& message);
int failure(const std::string& where, const std::string& message);
// While on, those lines (and notes and warnings) go to standard output
// with the results, as a transcript shows them.
void errorsInTranscript(bool on);
// A remark that is not an error, on standard error: "sensorctl: note: ...".
void note(const std::string& message);
// Something the user must know, on standard error: "sensorctl: warning: ...".
void warning(const std::string& message);

// Exit statuses.
enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

// Of two statuses, the one that says more (usage error over failure over
// success).
int worse(int a, int b);

// "HH:MM" of a time of day given in hours and minutes.
std::string clockText(int hour, int minute);

// Whether standard input or standard error is a terminal, and colour.
bool stdinIsTerminal();
bool stderrIsTerminal();
bool colorWanted();

}  // namespace sensorctl

#endif
