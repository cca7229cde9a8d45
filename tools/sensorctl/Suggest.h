// "Did you mean": the nearest of a list of words to a mistyped one.
#ifndef SENSORCTL_SUGGEST_H
#define SENSORCTL_SUGGEST_H

#include <string>
#include <vector>
#include "SharedNames.h"

namespace sensorctl {

// The candidate closest to word by edit distance (a swap of two neighbours
// counts one), when it is close enough to be what was meant; else "".
std::string closestWord(const std::string& word, const std::vector<std::string>& candidates);

// The short names of every named key ("brightness", "max_shutter", ...).
std::vector<std::string> keyWords();

// A key reader's error with a suggestion added where one fits:
// "unknown key 'brigthness' (did you mean 'brightness'? see 'sensorctl keys')".
std::string withKeySuggestion(const std::string& text, const std::string& error);

}  // namespace sensorctl

#endif
