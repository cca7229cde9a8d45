#include "SensorReport.h"

// The abort goes through the assertion-failure routine in every build type.
#undef NDEBUG
#include <assert.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "DeviceRoot.h"
#include "MVFile.h"
#include "MVLogger.h"

SNS_API std::atomic<int> g_nDebugLevel(1);
SNS_API std::atomic<bool> g_bEnAssert(false);

namespace {

const char* const kSwitchFile = "/mnt/mtd/sign/Debug.sign";
const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";
const int kLogFileBytes = 10240;
const int kLogFiles = 3;
const size_t kLogBufferSize = 500;

const char* const kTagAssert = "[sensor assert]";
const char* const kTagWarn = "[sensor warn]";

struct TaggedKind {
    const char* tag;
    int threshold;  // printed when the level is above it
};

const TaggedKind kTaggedKinds[] = {
    {"[sensor err]", 5},
    {"[sensor dbg]", 5},
    {"[sensor info]", 6},
};

int debugLevel() { return g_nDebugLevel.load(std::memory_order_relaxed); }

void printColourStart(int colour) { printf("\033[%dm\033[%dm", 0, colour); }
void printColourEnd() { printf("\033[0m"); }

// Bounded formatting into the log buffer: an overlong record is cut.
void formatRecord(char (&buffer)[kLogBufferSize], const char* fmt, va_list args) {
    vsnprintf(buffer, sizeof(buffer), fmt, args);
}

void formatLocation(char (&buffer)[kLogBufferSize], const char* file, const char* func, int line) {
    snprintf(buffer, sizeof(buffer), "file:%s fun:%s line:%d\n", file, func, line);
}

void printHeader(const char* tag, const char* file, const char* func, int line) {
    printf("%s file:%s fun:%s line:%d\n", tag, file, func, line);
}

}  // namespace

SNS_API void updateDebugLevel() {
    if (sy_access(kSwitchFile, F_OK) != 0) {
        g_nDebugLevel.store(1, std::memory_order_relaxed);
        g_bEnAssert.store(false, std::memory_order_relaxed);
        return;
    }
    MVFile file;
    if (!file.open(kSwitchFile)) return;
    std::string line = file.ReadOneLine(file.getFileHandle());
    g_nDebugLevel.store(line.empty() ? 1 : atoi(line.c_str()), std::memory_order_relaxed);
    line = file.ReadOneLine(file.getFileHandle());
    g_bEnAssert.store(line.empty() ? false : atoi(line.c_str()) != 0, std::memory_order_relaxed);
    file.close();
}

namespace {

void reportAssertV(const char* file, const char* func, int line, const char* signature, const char* condition,
                   const char* fmt, va_list detailArgs) {
    updateDebugLevel();
    if (debugLevel() >= 0) {
        printColourStart(31);
        printHeader(kTagAssert, file, func, line);
        printf("%s   ~~~Assertion failed.\n", condition);
        printColourEnd();

        char record[kLogBufferSize];
        MVLogger logger;
        logger.init(kErrorLog, kLogFileBytes, kLogFiles);
        formatLocation(record, file, func, line);
        logger.writeLog(kTagAssert, record);
        snprintf(record, sizeof(record), "%s   ~~~Assertion failed.\n", condition);
        logger.writeLog(kTagAssert, record);
    }

    updateDebugLevel();
    if (debugLevel() >= 0) {
        // The console gets the whole detail; only the log record is bounded.
        va_list printArgs;
        va_copy(printArgs, detailArgs);
        printColourStart(31);
        vprintf(fmt, printArgs);
        printColourEnd();
        va_end(printArgs);

        char record[kLogBufferSize];
        formatRecord(record, fmt, detailArgs);
        MVLogger logger;
        logger.init(kErrorLog, kLogFileBytes, kLogFiles);
        logger.writeLog(kTagAssert, record);
    }

    if (g_bEnAssert.load(std::memory_order_relaxed)) {
        fflush(stdout);
        __assert_fail("bRet", file, static_cast<unsigned int>(line), signature);
    }
}

}  // namespace

SNS_API bool snsCheck(bool ok, const char* file, const char* func, int line, const char* signature,
                      const char* condition, const char* fmt, ...) {
    if (ok) return true;
    va_list args;
    va_start(args, fmt);
    reportAssertV(file, func, line, signature, condition, fmt, args);
    va_end(args);
    return false;
}

SNS_API void snsReportWarn(const char* file, const char* func, int line, int colour, const char* fmt, ...) {
    updateDebugLevel();
    if (debugLevel() <= 3) return;

    va_list args;
    va_start(args, fmt);
    printColourStart(colour);
    printHeader(kTagWarn, file, func, line);
    va_list printArgs;
    va_copy(printArgs, args);
    vprintf(fmt, printArgs);
    va_end(printArgs);
    printColourEnd();

    // The console got the whole message; the log record is bounded.
    char record[kLogBufferSize];
    formatRecord(record, fmt, args);
    va_end(args);

    char location[kLogBufferSize];
    formatLocation(location, file, func, line);
    MVLogger logger;
    logger.init(kErrorLog, kLogFileBytes, kLogFiles);
    logger.writeLog(kTagWarn, location);
    logger.writeLog(kTagWarn, record);
}

SNS_API void snsReportTagged(int kind, const char* file, const char* func, int line, int colour, const char* fmt,
                             ...) {
    updateDebugLevel();
    const TaggedKind& k = kTaggedKinds[kind];
    if (debugLevel() <= k.threshold) return;

    printColourStart(colour);
    printHeader(k.tag, file, func, line);
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    printColourEnd();
}

SNS_API void snsReportTrace(int colour, const char* fmt, ...) {
    updateDebugLevel();
    if (debugLevel() <= 5) return;

    printColourStart(colour);
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    printColourEnd();
}
