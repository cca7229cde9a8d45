/*
 * Splits a stream of text into plain output and coloured blocks and decides which of them to show.
 * feed runs a small state machine: a reset leads from Out to MaybeStart, a colour code from there
 * to In, and the next reset closes the block through endBlock. State is kept between calls, so a
 * block or an escape sequence may arrive in several pieces.
 */
#include "ReportFilter.h"

namespace sensorctl {

namespace {

const char kEsc = '\x1b';
const char kReset[] = "\x1b[0m";

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

}  // namespace

ReportFilter::ReportFilter(Pass pass, bool color, size_t maxFailedChecks)
    : m_pass(pass), m_bColor(color), m_nMaxFailedChecks(maxFailedChecks) {}

ReportFilter::Kind ReportFilter::classify(const std::string& content) const {
    if (startsWith(content, "[sensor assert]")) return Kind::FailedCheck;
    if (startsWith(content, "[sensor err]")) return Kind::Error;
    // An untagged block counts as detail only right after a failed check; plain text in between
    // ends that link.
    if (m_bLastWasFailedCheck && !startsWith(content, "[sensor ")) return Kind::Detail;
    return Kind::Other;
}

void ReportFilter::emitPlain(const std::string& text, std::string& shown) {
    // Returning early keeps the link between a failed check and its detail when nothing stands
    // between the two blocks.
    if (text.empty()) return;
    m_bLastWasFailedCheck = false;
    if (m_pass == Pass::All) shown += text;
}

void ReportFilter::endBlock(std::string& shown) {
    Kind kind = classify(m_strBlock);
    bool show = m_pass == Pass::All;
    switch (kind) {
    case Kind::FailedCheck:
        ++m_nFailedChecks;
        // Counted before the comparison: with a limit of 2, checks 1 and 2 are shown and the third
        // is held back.
        show = show || m_nFailedChecks <= m_nMaxFailedChecks;
        if (!show) ++m_nHeldBack;
        break;
    // Detail shares the fate of its failed check, so none appears without its heading.
    case Kind::Detail: show = m_bLastShown; break;
    case Kind::Error: show = true; break;
    default: break;
    }
    if (show) shown += m_bColor ? m_strOpen + m_strBlock + kReset : m_strBlock;
    m_bLastWasFailedCheck = kind == Kind::FailedCheck;
    m_bLastShown = show;
    m_strOpen.clear();
    m_strBlock.clear();
    m_state = State::Out;
}

std::string ReportFilter::feed(const std::string& input) {
    std::string text = m_strPending + input, shown, plain;
    m_strPending.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kEsc) {
            size_t next = text.find(kEsc, i);
            std::string run = text.substr(i, next == std::string::npos ? std::string::npos : next - i);
            if (m_state == State::MaybeStart) {
                // A reset that no colour followed: plain output after all.
                m_state = State::Out;
                m_strOpen.clear();
            }
            if (m_state == State::In)
                m_strBlock += run;
            else
                plain += run;
            i += run.size();
            continue;
        }
        size_t end = text.find('m', i);
        if (end == std::string::npos || text.compare(i, 2, "\x1b[") != 0) {
            // A tail such as "\x1b[31" is kept for the next call. With 8 or more bytes left and no
            // 'm', the escape is treated as ordinary text, so output is not held up for good.
            if (end == std::string::npos && text.size() - i < 8) {
                m_strPending = text.substr(i);  // the rest arrives with the next piece
                break;
            }
            (m_state == State::In ? m_strBlock : plain) += text[i];
            ++i;
            continue;
        }
        std::string code = text.substr(i, end + 1 - i);
        i = end + 1;
        bool reset = code == kReset;
        if (m_state == State::Out) {
            if (reset) {
                // Flushed before the block opens, to keep the output in its original order.
                emitPlain(plain, shown);
                plain.clear();
                m_state = State::MaybeStart;
                m_strOpen = code;
            } else {
                if (m_bColor) plain += code;  // colour outside a block goes with the plain text
            }
        } else if (m_state == State::MaybeStart) {
            m_strOpen += code;
            m_state = State::In;
        } else if (reset) {
            endBlock(shown);
        } else if (m_bColor) {
            m_strBlock += code;
        }
    }
    emitPlain(plain, shown);
    return shown;
}

std::string ReportFilter::settle() {
    if (m_state == State::MaybeStart) {
        m_state = State::Out;
        m_strOpen.clear();
    }
    // The dropped reset has no visible text, so there is nothing to return.
    return "";
}

}  // namespace sensorctl
