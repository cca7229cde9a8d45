#include "Suggest.h"

#include <ctype.h>

#include <algorithm>

#include "KeyNames.h"

namespace sensorctl {

namespace {

std::string lowered(const std::string& text) {
    std::string t = text;
    for (char& c : t) {
        // tolower is undefined for negative values, which a plain char above 127 may have.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (c == '-') c = '_';
    }
    return t;
}

// Optimal string alignment distance.
size_t distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours cost 1 instead of 2: "brigthness" is 1 away from
            // "brightness".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The key numbers in use lie far below this.
const u32 kHighestKey = 0xffff;

}  // namespace

std::string closestWord(const std::string& word, const std::vector<std::string>& candidates) {
    std::string wanted = lowered(word);
    // Two edits only in a long word: in a short one they make another word
    // ("bogus" is not "focus").
    size_t allowed = wanted.size() < 8 ? 1 : 2;
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& c : candidates) {
        size_t d = distance(wanted, lowered(c));
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return bestDistance <= allowed ? best : "";
}

std::vector<std::string> keyWords() {
    std::vector<std::string> words;
    for (u32 key = 0; key <= kHighestKey; ++key) {
        const char* name = keyName(key);
        if (name == nullptr) continue;
        u32 parsed = 0;
        std::string error;
        std::string word = shortName(name);
        // Names that only traces use (not readable as keys) are no suggestion.
        if (parseKey(word, parsed, error)) words.push_back(word);
    }
    // Added by hand, since the scan yields only the short form of each key's name.
    for (const char* alias : {"wdr", "fps", "defog", "exposure"}) words.push_back(alias);
    return words;
}

std::string withKeySuggestion(const std::string& text, const std::string& error) {
    const std::string mark = " (see 'sensorctl keys')";
    // Any other error goes back unchanged. The size test keeps the subtraction after it from
    // wrapping below zero.
    if (error.rfind("unknown key '", 0) != 0 || error.size() < mark.size() ||
        error.compare(error.size() - mark.size(), mark.size(), mark) != 0)
        return error;
    std::string word = text;
    // The candidates carry no prefix, so "KEY_brigthness" is looked up as "brigthness"; a bare
    // "key_" stays whole.
    if (word.size() > 4 && lowered(word).compare(0, 4, "key_") == 0) word = word.substr(4);
    std::string best = closestWord(word, keyWords());
    if (best.empty()) return error;
    return error.substr(0, error.size() - mark.size()) + " (did you mean '" + best + "'? see 'sensorctl keys')";
}

}  // namespace sensorctl
