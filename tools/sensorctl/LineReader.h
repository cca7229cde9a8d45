// The shell's input: on a terminal a prompt, line editing and a history
// (libedit, where sensorctl was built with it); otherwise plain lines.
#ifndef SENSORCTL_LINEREADER_H
#define SENSORCTL_LINEREADER_H

#include <string>
#include <vector>
#include "SharedNames.h"

namespace sensorctl {

// What Tab adds to the word before the cursor: the rest of the one word
// that starts so (and a space), else the longest start that all matches
// share; the matches go to candidates when there are several.
std::string completion(const std::string& before, const std::vector<std::string>& words,
                       std::vector<std::string>& candidates);

class LineReader {
public:
    LineReader();
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line break; false at the end of the input.
    bool read(const char* prompt, std::string& line);
    // A line worth keeping in the history.
    void remember(const std::string& line);
    bool interactive() const { return m_bTerminal; }
    // The words that Tab completes (commands and key names).
    void setCompletions(const std::vector<std::string>& words);

private:
    bool m_bTerminal;
    struct Editor;
    Editor* m_pEditor;
};

}  // namespace sensorctl

#endif
