/*
 * Writes each observed image-algorithm call to a file, one line per call. The observer and the
 * start and stop functions share one file pointer under one mutex.
 */
#include "Journal.h"

#include <stdio.h>

#include <mutex>

#include "iasim.h"

namespace sensord {

namespace {

std::mutex g_mutex;
FILE* g_file = nullptr;

void writeCall(const iasim::Call& call) {
    std::string line = iasim::describe(call);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file == nullptr) return;
    fprintf(g_file, "%s\n", line.c_str());
    fflush(g_file);
}

}  // namespace

bool startJournal(const std::string& path) {
    // No journal in memory: the file is the record.
    iasim::setJournaling(false);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_file = fopen(path.c_str(), "w");
    if (g_file == nullptr) return false;
    iasim::setCallObserver(writeCall);
    return true;
}

void stopJournal() {
    // The observer goes first; a call already inside writeCall then finds either an open file or
    // null.
    iasim::setCallObserver(nullptr);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file != nullptr) fclose(g_file);
    g_file = nullptr;
}

}  // namespace sensord
