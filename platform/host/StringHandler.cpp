// Text splitting.
#include "StringHandler.h"

// Cuts text at each separator and appends the pieces to parts, keeping empty ones: "a,,b" with ","
// gives "a", "" and "b".
void StringHandler::split(const std::string& text, std::vector<std::string>& parts,
                          const std::string& separator) {
    // An empty separator would be found at begin every time, so the loop below would never end.
    if (separator.empty()) {
        parts.push_back(text);
        return;
    }
    std::string::size_type begin = 0;
    for (;;) {
        std::string::size_type at = text.find(separator, begin);
        if (at == std::string::npos) {
            parts.push_back(text.substr(begin));
            return;
        }
        parts.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
}
