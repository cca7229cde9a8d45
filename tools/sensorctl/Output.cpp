#include "Output.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <mutex>

namespace sensorctl {

namespace {

FILE* g_pOut = stdout;
std::mutex g_outMutex;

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

int errorLine(const std::string& where, const std::string& message, int status) {
    std::lock_guard<std::mutex> lock(g_outMutex);
    fflush(g_pOut);
    if (where.empty())
        fprintf(stderr, "sensorctl: %s\n", oneLine(message).c_str());
    else
        fprintf(stderr, "sensorctl: %s: %s\n", oneLine(where).c_str(), oneLine(message).c_str());
    fflush(stderr);
    return status;
}

}  // namespace

void setupOutput(Reports reports) {
    fflush(stdout);
    int ownFd = dup(STDOUT_FILENO);
    FILE* own = ownFd >= 0 ? fdopen(ownFd, "w") : nullptr;
    if (own == nullptr) return;  // everything stays on standard output
    int target = reports == Reports::Off ? open("/dev/null", O_WRONLY) : dup(STDERR_FILENO);
    if (target < 0 || dup2(target, STDOUT_FILENO) < 0) {
        fclose(own);
        if (target >= 0) close(target);
        return;
    }
    close(target);
    // The library's reports arrive in pieces; unbuffered, they keep their
    // place between sensorctl's lines.
    setvbuf(stdout, nullptr, _IONBF, 0);
    g_pOut = own;
}

void outLine(const char* fmt, ...) {
    std::lock_guard<std::mutex> lock(g_outMutex);
    va_list args;
    va_start(args, fmt);
    vfprintf(g_pOut, fmt, args);
    va_end(args);
    fputc('\n', g_pOut);
    fflush(g_pOut);
}

void outText(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_outMutex);
    fwrite(text.data(), 1, text.size(), g_pOut);
    fflush(g_pOut);
}

int usageError(const std::string& where, const std::string& message) {
    return errorLine(where, message, EXIT_USAGE);
}

int failure(const std::string& where, const std::string& message) {
    return errorLine(where, message, EXIT_FAILED);
}

void note(const std::string& message) { errorLine("note", message, EXIT_OK); }

int worse(int a, int b) { return a > b ? a : b; }

std::string clockText(int hour, int minute) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%02d:%02d", hour, minute);
    return buf;
}

}  // namespace sensorctl
