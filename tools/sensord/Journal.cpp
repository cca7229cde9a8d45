/*
 * Takes every library call the observer is given, counts it for the thread it runs on and, while a
 * journal is open, appends its description to the file. The counts are thread-local and need no
 * lock, while the file pointer is shared and used only under g_mutex. One observer serves both
 * jobs, so stopping the journal ends the counting too.
 */
#include "Journal.h"

#include <stdio.h>

#include <atomic>
#include <mutex>

#include "iasim.h"

namespace sensord {

namespace {

std::mutex g_mutex;
FILE* g_file = nullptr;
std::atomic<bool> g_bJournal(false);

struct ThreadCalls {
    unsigned long calls = 0;
    unsigned long refusals = 0;
    int last = 0;
};
thread_local ThreadCalls t_calls;

void writeCall(const iasim::Call& call) {
    ++t_calls.calls;
    if (call.result != 0) {
        ++t_calls.refusals;
        t_calls.last = call.result;
    }
    if (!g_bJournal.load()) return;
    std::string line = iasim::describe(call);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Checked again under the lock, since stopJournal may have closed the file after the flag was
    // read.
    if (g_file == nullptr) return;
    fprintf(g_file, "%s\n", line.c_str());
    fflush(g_file);
}

}  // namespace

void startCallCount() { iasim::setCallObserver(writeCall); }

void threadLibraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) {
    calls = t_calls.calls;
    refusals = t_calls.refusals;
    lastRefusal = t_calls.last;
}

bool startJournal(const std::string& path) {
    // No journal in memory: the file is the record.
    iasim::setJournaling(false);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_file = fopen(path.c_str(), "w");
    if (g_file == nullptr) return false;
    g_bJournal.store(true);
    iasim::setCallObserver(writeCall);
    return true;
}

void stopJournal() {
    iasim::setCallObserver(nullptr);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bJournal.store(false);
    if (g_file != nullptr) fclose(g_file);
    g_file = nullptr;
}

}  // namespace sensord
