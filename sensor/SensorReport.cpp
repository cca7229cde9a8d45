#include "SensorReport.h"

// The abort goes through the assertion-failure routine in every build type.
#undef NDEBUG
#include <assert.h>
#include <errno.h>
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
    // rest of the line is skipped, so that the next line can be read: true
    // when one may follow (the line ended within the bound); false at the
    // end of the file, past the bound, and whenever bSkipRest is false.
    bool next(char (&head)[kSwitchLineHead], size_t& nKeep, bool bSkipRest);

private:
    // Reads up to n bytes as the block to take from; false at the end of the
    // file (or when it cannot be read).
    bool fill(char* pInto, size_t n);
    bool skipRest();

    int m_nFd;
    char m_szSmall[kSwitchLineHead];
    char* m_pSkip = nullptr;  // the large block, made for a long line only
    const char* m_pBlock = m_szSmall;
    size_t m_nPos = 0;
    size_t m_nEnd = 0;
    bool m_bFileEnd = false;
    long m_nLineBytes = 0;  // of the line being read, its end included
};

bool SwitchLines::fill(char* pInto, size_t n) {
    ssize_t nRead = -1;
    if (m_nFd >= 0) {
        do {
            nRead = ::read(m_nFd, pInto, n);
        } while (nRead < 0 && errno == EINTR);
    }
    m_pBlock = pInto;
    m_nPos = 0;
    m_nEnd = nRead > 0 ? static_cast<size_t>(nRead) : 0;
    if (m_nEnd == 0) m_bFileEnd = true;
    return m_nEnd > 0;
}

bool SwitchLines::next(char (&head)[kSwitchLineHead], size_t& nKeep, bool bSkipRest) {
    nKeep = 0;
    m_nLineBytes = 0;
    bool bEnded = false;
    for (;;) {
        while (m_nPos < m_nEnd && nKeep + 1 < sizeof(head)) {
            char ch = m_pBlock[m_nPos++];
            ++m_nLineBytes;
            if (ch == '\n') {
                bEnded = true;
                break;
            }
            head[nKeep++] = ch;
        }
        if (bEnded || nKeep + 1 == sizeof(head) || m_bFileEnd) break;
        // Only what the head still lacks: no more of a line than is kept.
        if (!fill(m_szSmall, sizeof(head) - 1 - nKeep)) break;
    }
    if (nKeep > 0 && head[nKeep - 1] == '\r') --nKeep;
    head[nKeep] = '\0';
    if (bEnded) return bSkipRest;
    return bSkipRest && skipRest();
}

bool SwitchLines::skipRest() {
    for (;;) {
        if (m_nPos < m_nEnd) {
            const char* pLineEnd = static_cast<const char*>(memchr(m_pBlock + m_nPos, '\n', m_nEnd - m_nPos));
            size_t nTo = pLineEnd != nullptr ? static_cast<size_t>(pLineEnd - m_pBlock) + 1 : m_nEnd;
            m_nLineBytes += static_cast<long>(nTo - m_nPos);
            m_nPos = nTo;
            // The reads stop at the bound, so a line end found is within it.
            if (pLineEnd != nullptr) return true;
        }
        if (m_bFileEnd || m_nLineBytes >= kSwitchLineMaxBytes) return false;
        if (m_pSkip == nullptr) m_pSkip = static_cast<char*>(malloc(kSwitchSkipBlock));
        // Without the large block the small one does, in more reads.
        char* pInto = m_pSkip != nullptr ? m_pSkip : m_szSmall;
        size_t nBlock = m_pSkip != nullptr ? kSwitchSkipBlock : sizeof(m_szSmall);
        long nLeft = kSwitchLineMaxBytes - m_nLineBytes;
        if (static_cast<long>(nBlock) > nLeft) nBlock = static_cast<size_t>(nLeft);
        if (!fill(pInto, nBlock)) return false;
    }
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
    size_t nKeep = 0;
    SwitchLines objLines(file.getFileHandle());
    bool bMore = objLines.next(szLine, nKeep, true);
    g_nDebugLevel.store(nKeep == 0 ? 1 : atoi(szLine), std::memory_order_relaxed);
    nKeep = 0;
    if (bMore) objLines.next(szLine, nKeep, false);
    g_bEnAssert.store(nKeep == 0 ? false : atoi(szLine) != 0, std::memory_order_relaxed);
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
