// sensorctl's own output. The library and the simulator print their
// reports on the process's standard output; sensorctl keeps the real
// standard output for its own results (so that "sensorctl style > x.xml"
// or "all --pairs" give clean text) and sends the library's reports to
// standard error, or nowhere with --quiet.
#ifndef SENSORCTL_OUTPUT_H
#define SENSORCTL_OUTPUT_H

#include <string>

namespace sensorctl {

enum class Reports { ToStderr, Off };

// Sets up the two channels; call once, before the library prints anything.
void setupOutput(Reports reports);

// One line of sensorctl's own output ("\n" appended); safe from any thread.
void outLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text as it is.
void outText(const std::string& text);

// Usage error (exit status 2) and failed operation (exit status 1): one
// line "sensorctl: <where>: <message>" on standard error.
int usageError(const std::string& where, const std::string& message);
int failure(const std::string& where, const std::string& message);
// A remark that is not an error, on standard error.
void note(const std::string& message);

// Exit statuses.
enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

// Of two statuses, the one that says more (usage error over failure over
// success).
int worse(int a, int b);

// "HH:MM" of a time of day given in hours and minutes.
std::string clockText(int hour, int minute);

}  // namespace sensorctl

#endif
