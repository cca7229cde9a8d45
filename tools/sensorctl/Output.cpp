#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ReportFilter.h"

namespace sensorctl {

namespace {

// Failed checks shown before the rest are only counted: a damaged file
// can make the library report dozens of them for one start.
const size_t kFailedChecksShown = 5;

FILE* g_pOut = stdout;
std::mutex g_outMutex;
bool g_bColor = false;

// The reader of the library's reports: it reads and filters only under
// m_mutex, so that, with the lock held, an empty pipe means every report
// printed so far has been passed on.
class ReportPipe {
public:
    ReportPipe(int readFd, Reports reports, bool color)
        : m_fd(readFd),
          m_filter(reports == Reports::All ? ReportFilter::Pass::All : ReportFilter::Pass::Failures, color,
                   kFailedChecksShown),
          m_bDrop(reports == Reports::Off) {
        m_thread = std::thread([this] { run(); });
    }
    ~ReportPipe() {
        if (m_thread.joinable()) m_thread.join();
        close(m_fd);
    }

    void sync() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bEnded || pending() == 0; });
        passOn(m_filter.settle());
    }
    // Once the write end is closed: the rest, then the thread ends.
    void finish() {
        if (m_thread.joinable()) m_thread.join();
    }
    size_t heldBack() const { return m_bDrop ? 0 : m_filter.heldBack(); }

private:
    int pending() const {
        int n = 0;
        return ioctl(m_fd, FIONREAD, &n) == 0 ? n : 0;
    }
    void passOn(const std::string& text) {
        if (m_bDrop || text.empty()) return;
        fwrite(text.data(), 1, text.size(), stderr);
        fflush(stderr);
    }
    void run() {
        char buf[4096];
        while (true) {
            struct pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, -1) < 0) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            ssize_t n = read(m_fd, buf, sizeof(buf));
            if (n <= 0) {
                passOn(m_filter.settle());
                m_bEnded = true;
                m_cv.notify_all();
                return;
            }
            passOn(m_filter.feed(std::string(buf, static_cast<size_t>(n))));
            if (pending() == 0) m_cv.notify_all();
        }
    }

    int m_fd;
    ReportFilter m_filter;
    bool m_bDrop;
    bool m_bEnded = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
};

std::unique_ptr<ReportPipe> g_pReports;

// The input quoted in a message may hold any byte; shown escaped, a line
// break or a zero byte cannot split or cut the message's one line.
std::string oneLine(const std::string& text) {
    std::string shown;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\x%02x", c);
            shown += buf;
        } else
            shown += ch;
    }
    return shown;
}

bool g_bErrorsInTranscript = false;

int errorLine(const std::string& where, const std::string& message, int status) {
    syncReports();
    std::lock_guard<std::mutex> lock(g_outMutex);
    fflush(g_pOut);
    FILE* to = g_bErrorsInTranscript ? g_pOut : stderr;
    if (where.empty())
        fprintf(to, "sensorctl: %s\n", oneLine(message).c_str());
    else
        fprintf(to, "sensorctl: %s: %s\n", oneLine(where).c_str(), oneLine(message).c_str());
    fflush(to);
    return status;
}

}  // namespace

void setupOutput(Reports reports, bool color) {
    g_bColor = color;
    fflush(stdout);
    int ownFd = dup(STDOUT_FILENO);
    FILE* own = ownFd >= 0 ? fdopen(ownFd, "w") : nullptr;
    if (own == nullptr) return;  // everything stays on standard output
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0 || dup2(fds[1], STDOUT_FILENO) < 0) {
        fclose(own);
        return;
    }
    close(fds[1]);
    // The library's reports arrive in pieces; unbuffered, each piece
    // reaches the filter when it is printed.
    setvbuf(stdout, nullptr, _IONBF, 0);
    g_pOut = own;
    g_pReports.reset(new ReportPipe(fds[0], reports, color));
}

void syncReports() {
    if (g_pReports) g_pReports->sync();
}

void finishOutput() {
    if (!g_pReports) return;
    syncReports();
    // The write end goes: the reader sees the end and stops.
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    g_pReports->finish();
    size_t held = g_pReports->heldBack();
    g_pReports.reset();
    if (held > 0)
        note(std::to_string(held) + " more failed check" + (held == 1 ? "" : "s") +
             " of the library not shown (-v shows every report)");
}

namespace {
// --silent: only the exit status and the errors.
std::atomic<bool> g_bSilent(false);
}  // namespace

void setSilent(bool silent) { g_bSilent.store(silent); }

void outLine(const char* fmt, ...) {
    if (g_bSilent.load()) return;
    syncReports();
    std::lock_guard<std::mutex> lock(g_outMutex);
    va_list args;
    va_start(args, fmt);
    vfprintf(g_pOut, fmt, args);
    va_end(args);
    fputc('\n', g_pOut);
    fflush(g_pOut);
}

void outText(const std::string& text) {
    syncReports();
    std::lock_guard<std::mutex> lock(g_outMutex);
    fwrite(text.data(), 1, text.size(), g_pOut);
    fflush(g_pOut);
}

void errorsInTranscript(bool on) { g_bErrorsInTranscript = on; }

int usageError(const std::string& where, const std::string& message) {
    return errorLine(where, message, EXIT_USAGE);
}

int failure(const std::string& where, const std::string& message) {
    return errorLine(where, message, EXIT_FAILED);
}

void note(const std::string& message) {
    if (!g_bSilent.load()) errorLine("note", message, EXIT_OK);
}

void warning(const std::string& message) {
    if (!g_bSilent.load()) errorLine("warning", message, EXIT_OK);
}

int worse(int a, int b) { return a > b ? a : b; }

std::string clockText(int hour, int minute) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%02d:%02d", hour, minute);
    return buf;
}

bool stdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool colorWanted() { return g_bColor; }

}  // namespace sensorctl
