/*
 * Writes prefixed lines to standard error, one caller at a time, flushing each.
 */
#include "Log.h"

#include <stdio.h>

#include <mutex>

namespace sensord {

void logLine(const std::string& text) {
    static std::mutex s_mutex;
    std::lock_guard<std::mutex> lock(s_mutex);
    fprintf(stderr, "sensord: %s\n", text.c_str());
    fflush(stderr);
}

}  // namespace sensord
