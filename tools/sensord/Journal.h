// The image-algorithm calls written to a file, one line each, as they
// happen (--journal; tests read it to see what reached the simulated
// library). Off by default: the daemon keeps no journal in memory.
#ifndef SENSORD_JOURNAL_H
#define SENSORD_JOURNAL_H

#include <string>

namespace sensord {

// Starts writing to the file (truncated); false when it cannot be opened.
bool startJournal(const std::string& path);
void stopJournal();

}  // namespace sensord

#endif
