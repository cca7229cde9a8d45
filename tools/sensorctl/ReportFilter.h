// The filter between the library's reports and standard error. Reports
// arrive as coloured blocks: "\e[0m\e[<colour>m", a tag line such as
// "[sensor assert] file:... fun:... line:..." and the message, "\e[0m"; a
// failed check is followed by a second, untagged block with its detail.
// Text outside blocks is the library's plain output.
#ifndef SENSORCTL_REPORTFILTER_H
#define SENSORCTL_REPORTFILTER_H

#include <stddef.h>

#include <string>
#include "SharedNames.h"

namespace sensorctl {

class ReportFilter {
public:
    enum class Pass { Failures, All };
    ReportFilter(Pass pass, bool color, size_t maxFailedChecks);

    // Feeds text as it arrives; returns what to show (with or without its
    // colour codes).
    std::string feed(const std::string& text);
    // No more text for now: a held reset that no colour followed is plain.
    std::string settle();

    // Failed checks that were not shown (more than maxFailedChecks).
    size_t heldBack() const { return m_nHeldBack; }

private:
    enum class State { Out, MaybeStart, In };
    enum class Kind { Plain, FailedCheck, Detail, Error, Other };
    void emitPlain(const std::string& text, std::string& shown);
    void endBlock(std::string& shown);
    Kind classify(const std::string& content) const;

    Pass m_pass;
    bool m_bColor;
    size_t m_nMaxFailedChecks;
    size_t m_nFailedChecks = 0;
    size_t m_nHeldBack = 0;
    State m_state = State::Out;
    std::string m_strPending;  // an escape sequence not yet complete
    std::string m_strOpen;     // the block's opening codes
    std::string m_strBlock;    // the block's content
    bool m_bLastWasFailedCheck = false;
    bool m_bLastShown = false;
};

}  // namespace sensorctl

#endif
