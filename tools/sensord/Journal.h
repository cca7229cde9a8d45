// The image-algorithm calls written to a file, one line each, as they
// happen (--journal; tests read it to see what reached the simulated
// library). Off by default: the daemon keeps no journal in memory.
#ifndef SENSORD_JOURNAL_H
#define SENSORD_JOURNAL_H

#include <string>

namespace sensord {

// Counts the calls of every thread from now on, each thread its own (the
// operations tell by them what a set sent and what the library refused).
void startCallCount();
// The calling thread's calls so far, those the library refused, and the
// result of its last refusal.
void threadLibraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal);

// Starts writing to the file (truncated); false when it cannot be opened.
bool startJournal(const std::string& path);
// Ends the journal and the count.
void stopJournal();

}  // namespace sensord

#endif
