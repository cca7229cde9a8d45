// Strict readers for the numbers, times and lists of the command line:
// the whole text must be the thing asked for.
#ifndef TOOLS_COMMON_NUMBERS_H
#define TOOLS_COMMON_NUMBERS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace sensorops {

// A signed 32-bit number, decimal or 0x hex, with an optional sign.
bool parseInt32(const std::string& text, int32_t& value);

// An unsigned 32-bit number, decimal or 0x hex, no sign.
bool parseUInt32(const std::string& text, uint32_t& value);

// "HH:MM", hour 0 to 23, minute 0 to 59.
bool parseClockTime(const std::string& text, int& hour, int& minute);

// "25,30": one or more frame rates from 1 to 1000, comma-separated.
bool parseFrameRates(const std::string& text, std::vector<int>& rates);

struct Pair {
    int32_t key;
    int32_t value;
};

// Pair text: one or more groups "(key,value)", nothing else. The numbers
// are signed decimal.
bool parsePairText(const std::string& text, std::vector<Pair>& pairs);

// A text that looks like pair text (it starts with "(").
bool looksLikePairText(const std::string& text);

}  // namespace sensorops

#endif
