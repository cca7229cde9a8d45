#include "SensorReport.h"

// The abort goes through the assertion-failure routine in every build type.
#undef NDEBUG
#include <assert.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DevicePath.h"
#include "MVLogger.h"

SNS_API std::atomic<int> g_nDebugLevel(1);
SNS_API std::atomic<bool> g_bEnAssert(false);

namespace {

const char* const kSwitchFile = "/mnt/mtd/sign/Debug.sign";
const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";
const int kLogFileBytes = 10240;
const int kLogFiles = 3;
const size_t kLogBufferSize = 500;
// The levels need a few digits: of each line the first bytes are kept, the
// rest is skipped up to the line end, but no further than a bound, so that a
// file that never ends (a link to /dev/zero) is read in bounded time.
const size_t kSwitchLineHead = 64;
const long kSwitchLineMaxBytes = 4L << 20;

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

void openErrorLog(MVLogger& logger) {
    withHostPath(kErrorLog, [&logger](const char* szHost) { logger.init(szHost, kLogFileBytes, kLogFiles); });
}

void printHeader(const char* tag, const char* file, const char* func, int line) {
    printf("%s file:%s fun:%s line:%d\n", tag, file, func, line);
}

}  // namespace

namespace {

// Reads the next line of the stream: its first bytes into head, without the
// line end and a trailing carriage return; the rest of the line is skipped.
// True when the line ended with a line end, so that another may follow;
// false at the end of the file and for a line past the bound.
bool readSwitchLine(FILE* stream, char (&head)[kSwitchLineHead], long& nLength) {
    head[0] = '\0';
    nLength = 0;
    if (stream == nullptr) return false;
    size_t nKeep = 0;
    long nSeen = 0;
    int ch = EOF;
    flockfile(stream);
    while (nSeen < kSwitchLineMaxBytes && (ch = getc_unlocked(stream)) != EOF && ch != '\n') {
        if (nKeep + 1 < sizeof(head)) head[nKeep++] = static_cast<char>(ch);
        ++nSeen;
    }
    funlockfile(stream);
    if (nKeep > 0 && head[nKeep - 1] == '\r') --nKeep;
    head[nKeep] = '\0';
    nLength = nKeep == 0 ? 0 : nSeen;
    return ch == '\n';
}

}  // namespace

SNS_API void updateDebugLevel() {
    if (deviceAccess(kSwitchFile, F_OK) != 0) {
        g_nDebugLevel.store(1, std::memory_order_relaxed);
        g_bEnAssert.store(false, std::memory_order_relaxed);
        return;
    }
    DeviceFile file;
    if (!file.open(kSwitchFile)) return;
    // An empty line (or none) has the default; one of NUL bytes is no number.
    char szLine[kSwitchLineHead];
    long nLength = 0;
    bool bMore = readSwitchLine(file.getFileHandle(), szLine, nLength);
    g_nDebugLevel.store(nLength == 0 ? 1 : atoi(szLine), std::memory_order_relaxed);
    nLength = 0;
    if (bMore) readSwitchLine(file.getFileHandle(), szLine, nLength);
    g_bEnAssert.store(nLength == 0 ? false : atoi(szLine) != 0, std::memory_order_relaxed);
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
        openErrorLog(logger);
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
        openErrorLog(logger);
        logger.writeLog(kTagAssert, record);
    }

    if (g_bEnAssert.load(std::memory_order_relaxed)) {
        fflush(stdout);
        __assert_fail("bRet", file, static_cast<unsigned int>(line), signature);
    }
}

}  // namespace

bool snsCheck(bool ok, const char* file, const char* func, int line, const char* signature, const char* condition,
              const char* fmt, ...) {
    if (ok) return true;
    va_list args;
    va_start(args, fmt);
    reportAssertV(file, func, line, signature, condition, fmt, args);
    va_end(args);
    return false;
}

void snsReportWarn(const char* file, const char* func, int line, int colour, const char* fmt, ...) {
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
    openErrorLog(logger);
    logger.writeLog(kTagWarn, location);
    logger.writeLog(kTagWarn, record);
}

void snsReportTagged(int kind, const char* file, const char* func, int line, int colour, const char* fmt, ...) {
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

void snsReportTrace(int colour, const char* fmt, ...) {
    updateDebugLevel();
    if (debugLevel() <= 5) return;

    printColourStart(colour);
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    printColourEnd();
}
