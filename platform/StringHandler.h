#ifndef PLATFORM_STRINGHANDLER_H
#define PLATFORM_STRINGHANDLER_H

#include <string>
#include <vector>

class StringHandler {
public:
    // Splits text at every occurrence of separator, in order; parts are
    // appended. "a,,b" gives "a", "", "b"; "" gives one empty part.
    static void split(const std::string& text, std::vector<std::string>& parts,
                      const std::string& separator);
};

#endif
