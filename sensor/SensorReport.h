// Debug level, logging and failure reporting.
//
// Every report point re-reads the switch file "/mnt/mtd/sign/Debug.sign"
// (line 1: debug level, line 2: abort on failed checks) before it decides
// whether to print. Failed checks and warnings are also logged to
// "/mnt/mtd/log/SensorError.log".
#ifndef SENSOR_SENSORREPORT_H
#define SENSOR_SENSORREPORT_H

#include "SensorDebug.h"

// Report implementations (inside the library only); use the SNS_ macros,
// which capture the call site.
// A failed check is reported when ok is false; gives ok back.
bool snsCheck(bool ok, const char* file, const char* func, int line, const char* signature, const char* condition,
              const char* fmt, ...) __attribute__((format(printf, 7, 8)));
void snsReportWarn(const char* file, const char* func, int line, int colour, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void snsReportTagged(int kind, const char* file, const char* func, int line, int colour, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));
void snsReportTrace(int colour, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// kind: 0 error, 1 debug, 2 information, 3 trace (no header); with
// SNS_KIND_DECIDED or-ed in, a report that snsReportOn has let through.
enum { SNS_KIND_ERR = 0, SNS_KIND_DBG = 1, SNS_KIND_INFO = 2, SNS_KIND_TRACE = 3, SNS_KIND_DECIDED = 4 };

// A report point's refresh and decision apart from its printing: true when
// a report of the kind prints at the level the switch file now gives.
bool snsReportOn(int kind);

constexpr const char* snsBaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/') base = p + 1;
    }
    return base;
}

// The name a report carries: its source unit's (set per unit by the
// build), else the base name of the file.
#ifdef SNS_UNIT_FILE
#define SNS_FILE_NAME SNS_UNIT_FILE
#else
#define SNS_FILE_NAME snsBaseName(__FILE__)
#endif

// The signature a failed check names when it aborts: the enclosing
// function's. A unit that does an exported function's work in a helper of
// another signature defines it around the helper as that function's.
#define SNS_SIGNATURE __PRETTY_FUNCTION__

// Failed check: SNS_ASSERT(condition) or SNS_ASSERT(condition, "detail %d", x).
// The condition is evaluated once; its source text is the report's condition.
#define SNS_ASSERT(cond, ...)                                                                                  \
    do {                                                                                                       \
        if (!(cond)) snsCheck(false, SNS_FILE_NAME, __func__, __LINE__, SNS_SIGNATURE, #cond, "" __VA_ARGS__); \
    } while (0)

// Failed check as an expression: if (!SNS_CHECK(cond, "detail")) { ... }.
#define SNS_CHECK(cond, ...) snsCheck((cond), SNS_FILE_NAME, __func__, __LINE__, SNS_SIGNATURE, #cond, "" __VA_ARGS__)

// Same, with the condition's text given explicitly (for conditions whose
// text names what the code does another way).
#define SNS_ASSERT_TEXT(cond, text, ...)                                                                      \
    do {                                                                                                      \
        if (!(cond)) snsCheck(false, SNS_FILE_NAME, __func__, __LINE__, SNS_SIGNATURE, text, "" __VA_ARGS__); \
    } while (0)

// The same as an expression. Report texts that are not spelled as the code
// writes the condition are given this way, so that the layout of the
// source cannot change them.
#define SNS_CHECK_TEXT(cond, text, ...) \
    snsCheck((cond), SNS_FILE_NAME, __func__, __LINE__, SNS_SIGNATURE, text, "" __VA_ARGS__)

#define SNS_WARN(fmt, ...) snsReportWarn(SNS_FILE_NAME, __func__, __LINE__, 0, fmt, ##__VA_ARGS__)
#define SNS_ERR(fmt, ...) \
    snsReportTagged(SNS_KIND_ERR, SNS_FILE_NAME, __func__, __LINE__, 0, fmt, ##__VA_ARGS__)
#define SNS_DBG(fmt, ...) \
    snsReportTagged(SNS_KIND_DBG, SNS_FILE_NAME, __func__, __LINE__, 0, fmt, ##__VA_ARGS__)
#define SNS_INFO(fmt, ...) \
    snsReportTagged(SNS_KIND_INFO, SNS_FILE_NAME, __func__, __LINE__, 0, fmt, ##__VA_ARGS__)
// With a colour other than the kind's default.
#define SNS_DBG_C(colour, fmt, ...) \
    snsReportTagged(SNS_KIND_DBG, SNS_FILE_NAME, __func__, __LINE__, colour, fmt, ##__VA_ARGS__)
#define SNS_INFO_C(colour, fmt, ...) \
    snsReportTagged(SNS_KIND_INFO, SNS_FILE_NAME, __func__, __LINE__, colour, fmt, ##__VA_ARGS__)
#define SNS_TRACE(colour, fmt, ...) snsReportTrace(colour, fmt, ##__VA_ARGS__)

// The same reports on the path that every key of a table takes: the
// arguments are made and the printing called only where the level prints
// them, which the usual level does not.
#define SNS_DBG_EACH_KEY(fmt, ...)                                                                      \
    do {                                                                                                \
        if (snsReportOn(SNS_KIND_DBG))                                                                  \
            snsReportTagged(SNS_KIND_DBG | SNS_KIND_DECIDED, SNS_FILE_NAME, __func__, __LINE__, 0, fmt, \
                            ##__VA_ARGS__);                                                             \
    } while (0)
#define SNS_TRACE_EACH_KEY(colour, fmt, ...)                                                                     \
    do {                                                                                                         \
        if (snsReportOn(SNS_KIND_TRACE))                                                                         \
            snsReportTagged(SNS_KIND_TRACE | SNS_KIND_DECIDED, nullptr, nullptr, 0, colour, fmt, ##__VA_ARGS__); \
    } while (0)

#endif
