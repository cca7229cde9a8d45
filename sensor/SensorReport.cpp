#include "SensorReport.h"

// The abort goes through the assertion-failure routine in every build type.
#undef NDEBUG
#include <assert.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DevicePath.h"
#include "MVLogger.h"

SNS_API std::atomic<int> g_nDebugLevel(1);
SNS_API std::atomic<bool> g_bEnAssert(false);

namespace {

// Word-aligned: the camera's kernel copies an aligned path a word at a
// time, an unaligned one byte by byte, at every report point.
alignas(4) const char kSwitchFile[] = "/mnt/mtd/sign/Debug.sign";
const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";
const int kLogFileBytes = 10240;
const int kLogFiles = 3;
const size_t kLogBufferSize = 500;
// The levels need a few digits: of each line the first bytes are kept. The
// usual file, both lines in a few bytes, comes in one small read; a longer
// first line is skipped in large reads, and no further than a bound, so that
// a file that never ends (a link to /dev/zero) is read in bounded time; of
// the second line only its first bytes are read.
const size_t kSwitchLineHead = 64;
const long kSwitchLineMaxBytes = 4L << 20;
const size_t kSwitchSkipBlock = 64 * 1024;

const char* const kTagAssert = "[sensor assert]";
const char* const kTagWarn = "[sensor warn]";

// Of each kind (SensorReport.h) the tag and the level above which it
// prints; traces print without a tag.
const char kKindTags[][14] = {"[sensor err]", "[sensor dbg]", "[sensor info]"};
const int8_t kKindThresholds[] = {5, 5, 6, 5};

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

// The lines of the switch file, read in blocks from the descriptor of the
// platform's stream, which itself reads nothing: each read is one read of
// the file, of the bytes it asks for, and a usual file comes whole in the
// first.
class SwitchLines {
public:
    explicit SwitchLines(FILE* pStream) : m_nFd(pStream != nullptr ? fileno(pStream) : -1) {}
    ~SwitchLines() { free(m_pSkip); }
    SwitchLines(const SwitchLines&) = delete;
    SwitchLines& operator=(const SwitchLines&) = delete;

    // The first bytes of the next line into head, without the line end and
    // a carriage return that ends them; nKeep of them. With bSkipRest the
    // rest of the line is skipped, in large reads, so that the next line
    // can be read: true when one may follow (the line ended within the
    // bound); false at the end of the file, past the bound, and whenever
    // bSkipRest is false.
    bool next(char (&head)[kSwitchLineHead], size_t& nKeep, bool bSkipRest);

private:
    int m_nFd;
    char m_szSmall[kSwitchLineHead];
    char* m_pSkip = nullptr;  // the large block, made for a long line only
    const char* m_pBlock = m_szSmall;
    size_t m_nPos = 0;
    size_t m_nEnd = 0;
};

bool SwitchLines::next(char (&head)[kSwitchLineHead], size_t& nKeep, bool bSkipRest) {
    nKeep = 0;
    long nLine = 0;  // bytes of the line taken, its end included
    bool bEnded = false;
    while (!bEnded) {
        if (m_nPos == m_nEnd) {
            // The bytes the head lacks, or a large block of the rest (no
            // memory for one reads as the end of the file).
            size_t nWant = sizeof(head) - 1 - nKeep;
            char* pInto = m_szSmall;
            if (nWant == 0) {
                if (!bSkipRest || nLine >= kSwitchLineMaxBytes) break;
                if (m_pSkip == nullptr) m_pSkip = static_cast<char*>(malloc(kSwitchSkipBlock));
                pInto = m_pSkip;
                nWant = kSwitchLineMaxBytes - nLine < static_cast<long>(kSwitchSkipBlock)
                            ? static_cast<size_t>(kSwitchLineMaxBytes - nLine)
                            : kSwitchSkipBlock;
            }
            ssize_t nRead = pInto != nullptr ? ::read(m_nFd, pInto, nWant) : -1;
            if (nRead <= 0) break;
            m_pBlock = pInto;
            m_nPos = 0;
            m_nEnd = static_cast<size_t>(nRead);
        }
        // The line's bytes in the block, as many as the head has room for.
        const char* pFrom = m_pBlock + m_nPos;
        size_t nTake = 0;
        while (m_nPos + nTake < m_nEnd && pFrom[nTake] != '\n') ++nTake;
        bEnded = m_nPos + nTake < m_nEnd;
        size_t nCopy = nTake < sizeof(head) - 1 - nKeep ? nTake : sizeof(head) - 1 - nKeep;
        memcpy(head + nKeep, pFrom, nCopy);
        nKeep += nCopy;
        nTake += bEnded ? 1 : 0;
        nLine += static_cast<long>(nTake);
        m_nPos += nTake;
    }
    if (nKeep > 0 && head[nKeep - 1] == '\r') --nKeep;
    head[nKeep] = '\0';
    return bEnded && bSkipRest;
}

}  // namespace

namespace {

DeviceFixedPath g_objSwitchFile(kSwitchFile);

// Apart from the refresh, so that a refresh with the file absent takes no
// frame for reading it.
__attribute__((noinline)) void readSwitchFile() {
    DeviceFile file;
    if (!file.open(kSwitchFile)) return;
    // An empty line (or none) has the default; one of NUL bytes is no number.
    char szLine[kSwitchLineHead];
    size_t nKeep = 0;
    SwitchLines objLines(file.getFileHandle());
    bool bMore = objLines.next(szLine, nKeep, true);
    g_nDebugLevel.store(nKeep == 0 ? 1 : atoi(szLine), std::memory_order_relaxed);
    nKeep = 0;
    if (bMore) objLines.next(szLine, nKeep, false);
    g_bEnAssert.store(nKeep == 0 ? false : atoi(szLine) != 0, std::memory_order_relaxed);
    file.close();
}

}  // namespace

SNS_API void updateDebugLevel() {
    if (access(g_objSwitchFile.host(), F_OK) == 0) return readSwitchFile();
    g_nDebugLevel.store(1, std::memory_order_relaxed);
    g_bEnAssert.store(false, std::memory_order_relaxed);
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

bool snsReportOn(int kind) {
    updateDebugLevel();
    return debugLevel() > kKindThresholds[kind];
}

void snsReportTagged(int kind, const char* file, const char* func, int line, int colour, const char* fmt, ...) {
    // A report that snsReportOn has let through is not refreshed again.
    if ((kind & SNS_KIND_DECIDED) == 0 && !snsReportOn(kind)) return;
    kind &= ~SNS_KIND_DECIDED;

    printColourStart(colour);
    if (kind != SNS_KIND_TRACE) printHeader(kKindTags[kind], file, func, line);
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    printColourEnd();
}

void snsReportTrace(int colour, const char* fmt, ...) {
    if (!snsReportOn(SNS_KIND_TRACE)) return;

    printColourStart(colour);
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    printColourEnd();
}
