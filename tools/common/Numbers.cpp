/*
 * Turns command-line text into numbers, times, lists and pairs with its own digit loops. Two
 * readers do most of the digit work: readMagnitude has to reach the end of the text, while
 * readDecimalAt stops at the first other character and leaves pos there, so that parsePairText can
 * go on with the punctuation. The parse functions build their result in locals and write it out
 * last, so on false the caller's variable keeps its old value.
 */
#include "Numbers.h"

namespace sensorops {

namespace {

// Reads digits of the base into magnitude; false on anything else or an
// overflow of the 64-bit accumulator (far above what any caller accepts).
bool readMagnitude(const std::string& text, size_t pos, uint64_t& magnitude) {
    int base = 10;
    // Only 0x selects another base: a plain leading zero stays decimal, so "010" is 10. A bare
    // "0x" moves pos to the end and fails the empty test below.
    if (text.size() > pos + 1 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos >= text.size()) return false;
    magnitude = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        // Tested after each digit, so the accumulator is at most 2^32 before the next
        // multiplication and cannot wrap. 4294967296 itself still passes, which is why both
        // callers check their own range afterwards.
        if (magnitude > 0xFFFFFFFFull + 1) return false;
    }
    return true;
}

// Reads a signed decimal number at pos up to the first character that is
// not part of it; false when there are no digits or it leaves 32 bits.
bool readDecimalAt(const std::string& text, size_t& pos, int32_t& value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t start = pos;
    int64_t magnitude = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        magnitude = magnitude * 10 + (text[pos] - '0');
        // 2147483648 has to pass here because it is the magnitude of INT32_MIN; without a minus
        // sign the range test after the loop refuses it.
        if (magnitude > 2147483648LL) return false;
        ++pos;
    }
    if (pos == start) return false;
    int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool parseInt32(const std::string& text, int32_t& value) {
    size_t pos = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        pos = 1;
    }
    uint64_t magnitude = 0;
    if (!readMagnitude(text, pos, magnitude)) return false;
    // Negated in 64 bits, so "-2147483648" is reached without overflow. Hex is a magnitude too,
    // not a bit pattern: "0xFFFFFFFF" is refused, not read as -1.
    int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool parseUInt32(const std::string& text, uint32_t& value) {
    uint64_t magnitude = 0;
    if (!readMagnitude(text, 0, magnitude) || magnitude > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(magnitude);
    return true;
}

bool parseClockTime(const std::string& text, int& hour, int& minute) {
    size_t colon = text.find(':');
    // One or two hour digits, but exactly two minute digits: "7:05" passes, "7:5" and "007:05" do
    // not.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return false;
    int h = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        h = h * 10 + (text[i] - '0');
    }
    int m = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        m = m * 10 + (text[i] - '0');
    }
    if (h > 23 || m > 59) return false;
    hour = h;
    minute = m;
    return true;
}

bool parseFrameRates(const std::string& text, std::vector<int>& rates) {
    std::vector<int> list;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int32_t fps = 0;
        // The empty test catches "", "25," and ",30". Signs are refused here because parseInt32
        // would take "+25"; hex still passes, so "0x19" is 25.
        if (item.empty() || item[0] == '-' || item[0] == '+' || !parseInt32(item, fps) || fps < 1 || fps > 1000)
            return false;
        list.push_back(fps);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    rates = list;
    return true;
}

bool parsePairText(const std::string& text, std::vector<Pair>& pairs) {
    std::vector<Pair> list;
    size_t pos = 0;
    while (pos < text.size()) {
        Pair pair;
        if (text[pos] != '(') return false;
        ++pos;
        if (!readDecimalAt(text, pos, pair.key)) return false;
        if (pos >= text.size() || text[pos] != ',') return false;
        ++pos;
        if (!readDecimalAt(text, pos, pair.value)) return false;
        if (pos >= text.size() || text[pos] != ')') return false;
        ++pos;
        list.push_back(pair);
    }
    // An empty text never enters the loop and is refused here.
    if (list.empty()) return false;
    pairs = list;
    return true;
}

bool looksLikePairText(const std::string& text) { return !text.empty() && text[0] == '('; }

}  // namespace sensorops
