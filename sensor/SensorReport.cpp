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
// The levels need a few digits: one read of the switch file's first bytes
// covers both lines, however long the file is.
const unsigned int kSwitchFileBytes = 64;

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

// One line of the bytes read: from text up to its line end or the end of
// the bytes, without a trailing carriage return. Moves text past the line
// end; null once the bytes hold no further line.
struct SwitchLine {
    char szText[kSwitchFileBytes + 1];
    size_t nLength;
};

const char* nextSwitchLine(const char* text, const char* end, SwitchLine& line) {
    line.nLength = 0;
    line.szText[0] = '\0';
    if (text == nullptr || text >= end) return nullptr;
    const char* eol = static_cast<const char*>(memchr(text, '\n', static_cast<size_t>(end - text)));
    size_t n = static_cast<size_t>((eol != nullptr ? eol : end) - text);
    if (n > 0 && text[n - 1] == '\r') --n;
    memcpy(line.szText, text, n);
    line.szText[n] = '\0';
    line.nLength = n;
    return eol != nullptr ? eol + 1 : nullptr;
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
    char bytes[kSwitchFileBytes];
    int nRead = file.read(bytes, sizeof(bytes));
    file.close();
    const char* end = bytes + (nRead > 0 ? nRead : 0);

    SwitchLine line;
    const char* next = nextSwitchLine(bytes, end, line);
    g_nDebugLevel.store(line.nLength == 0 ? 1 : atoi(line.szText), std::memory_order_relaxed);
    nextSwitchLine(next, end, line);
    g_bEnAssert.store(line.nLength == 0 ? false : atoi(line.szText) != 0, std::memory_order_relaxed);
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
