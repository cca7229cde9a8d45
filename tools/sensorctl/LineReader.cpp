/*
 * Reads the shell's lines, through libedit with history and Tab completion where it is built in
 * and loads, otherwise with std::getline on standard input. The constructor decides which:
 * m_pEditor stays null when the input is no terminal or libedit cannot be used, and the other
 * methods branch on that pointer. In the libedit build the prompt and the completion words are
 * file-wide variables, because libedit's callbacks get just its EditLine; two readers would share
 * them.
 */
#include "LineReader.h"

#include <stdio.h>
#include <unistd.h>

#include <iostream>

#include "Output.h"

#ifdef SENSORCTL_LIBEDIT
#include <dlfcn.h>
#include <histedit.h>
#endif

namespace sensorctl {

// Returns just the characters to insert at the cursor. With the words brightness and brand, "b"
// yields "r" and leaves both in candidates; a further call on "br" yields an empty string with
// both still there, which completeWord takes as its cue to list them.
std::string completion(const std::string& before, const std::vector<std::string>& words,
                       std::vector<std::string>& candidates) {
    // Commas and equals signs part words as blanks do, so in "set brightness=60,con" the stem is
    // "con". A separator right before the cursor gives an empty stem, which matches every word.
    size_t start = before.find_last_of(" \t=,");
    std::string stem = start == std::string::npos ? before : before.substr(start + 1);
    candidates.clear();
    for (const std::string& w : words)
        if (w.size() >= stem.size() && w.compare(0, stem.size(), stem) == 0) candidates.push_back(w);
    if (candidates.empty()) return "";
    if (candidates.size() == 1) {
        // A key of a set takes its value next: KEY=VALUE.
        size_t first = before.find_first_not_of(" \t");
        // True for a key in a line that begins with "set " after any leading blanks: "set bri"
        // gets "ghtness=", while "get bri" gets "ghtness ". Behind an equals sign the word is a
        // value, so it takes the space.
        bool setting = start != std::string::npos && first != std::string::npos &&
                       before.compare(first, 4, "set ") == 0 && before[start] != '=';
        std::string rest = candidates[0].substr(stem.size()) + (setting ? "=" : " ");
        candidates.clear();
        return rest;
    }
    std::string common = candidates[0];
    for (const std::string& w : candidates) {
        // Every candidate starts with the stem, so common never becomes shorter than it and the
        // substr below stays in range.
        size_t n = 0;
        while (n < common.size() && n < w.size() && common[n] == w[n]) ++n;
        common.resize(n);
    }
    return common.substr(stem.size());
}

#ifdef SENSORCTL_LIBEDIT

namespace {

// libedit, loaded when a shell first reads from a terminal: a run of one
// command does not pay for loading it and the libraries it needs. Without
// it the shell reads plain lines.
struct EditLibrary {
    EditLine* (*el_init)(const char*, FILE*, FILE*, FILE*) = nullptr;
    void (*el_end)(EditLine*) = nullptr;
    int (*el_set)(EditLine*, int, ...) = nullptr;
    int (*el_wset)(EditLine*, int, ...) = nullptr;
    const char* (*el_gets)(EditLine*, int*) = nullptr;
    const LineInfo* (*el_line)(EditLine*) = nullptr;
    int (*el_insertstr)(EditLine*, const char*) = nullptr;
    History* (*history_init)() = nullptr;
    void (*history_end)(History*) = nullptr;
    int (*history)(History*, HistEvent*, int, ...) = nullptr;
    bool loaded = false;
};

// F is deduced from the member passed in, so the symbol is taken to have that member's signature
// unchecked; the declarations above must agree with histedit.h.
template <typename F>
bool bind(void* handle, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    return f != nullptr;
}

EditLibrary loadEditLibrary() {
    EditLibrary lib;
    void* h = dlopen(SENSORCTL_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return lib;
    // The first missing name ends the chain, with loaded false and the later pointers null, so
    // loaded must be tested before a call through this table.
    lib.loaded = bind(h, "el_init", lib.el_init) && bind(h, "el_end", lib.el_end) && bind(h, "el_set", lib.el_set) &&
                 bind(h, "el_wset", lib.el_wset) && bind(h, "el_gets", lib.el_gets) &&
                 bind(h, "el_line", lib.el_line) && bind(h, "el_insertstr", lib.el_insertstr) &&
                 bind(h, "history_init", lib.history_init) && bind(h, "history_end", lib.history_end) &&
                 bind(h, "history", lib.history);
    // Kept loaded for the rest of the run.
    return lib;
}

// The load happens once, on first use; a failed one is remembered too and not tried again.
const EditLibrary& editLibrary() {
    static const EditLibrary lib = loadEditLibrary();
    return lib;
}

// Borrowed from read's prompt argument, not copied: read sets it just before el_gets, which calls
// promptOf to draw the line.
const char* g_szPrompt = "";
const char* promptOf(EditLine*) { return g_szPrompt; }

std::vector<std::string> g_completions;

unsigned char completeWord(EditLine* el, int) {
    const EditLibrary& lib = editLibrary();
    const LineInfo* info = lib.el_line(el);
    // libedit's buffer need not end in a zero byte, so the text is taken by its two ends.
    std::string before(info->buffer, info->cursor);
    std::vector<std::string> candidates;
    std::string rest = completion(before, g_completions, candidates);
    if (!rest.empty()) lib.el_insertstr(el, rest.c_str());
    if (candidates.size() > 1 && rest.empty()) {
        std::string list = "\n";
        for (const std::string& w : candidates) list += w + "  ";
        fprintf(stderr, "%s\n", list.c_str());
        // The list has moved the cursor off the edited line, so libedit must draw the prompt and
        // the text anew.
        return CC_REDISPLAY;
    }
    return rest.empty() ? CC_ERROR : CC_REFRESH;
}

}  // namespace

struct LineReader::Editor {
    EditLine* el = nullptr;
    History* history = nullptr;
    HistEvent event;
};

LineReader::LineReader() : m_bTerminal(stdinIsTerminal()), m_pEditor(nullptr) {
    if (!m_bTerminal) return;
    const EditLibrary& lib = editLibrary();
    if (!lib.loaded) return;
    m_pEditor = new Editor;
    // The prompt and the editing go to standard error: standard output
    // stays sensorctl's results.
    m_pEditor->el = lib.el_init("sensorctl", stdin, stderr, stderr);
    m_pEditor->history = lib.history_init();
    // Whichever half was made is released, and the null m_pEditor makes read fall back to plain
    // lines.
    if (m_pEditor->el == nullptr || m_pEditor->history == nullptr) {
        if (m_pEditor->el != nullptr) lib.el_end(m_pEditor->el);
        if (m_pEditor->history != nullptr) lib.history_end(m_pEditor->history);
        delete m_pEditor;
        m_pEditor = nullptr;
        return;
    }
    lib.history(m_pEditor->history, &m_pEditor->event, H_SETSIZE, 500);
    lib.history(m_pEditor->history, &m_pEditor->event, H_SETUNIQUE, 1);
    lib.el_set(m_pEditor->el, EL_PROMPT, promptOf);
    lib.el_set(m_pEditor->el, EL_EDITOR, "emacs");
    lib.el_set(m_pEditor->el, EL_HIST, lib.history, m_pEditor->history);
    lib.el_set(m_pEditor->el, EL_SIGNAL, 1);
    // The wide form keeps these names as they are: the narrow one copies
    // them and never frees the copies.
    lib.el_wset(m_pEditor->el, EL_ADDFN, L"sensorctl-complete", L"complete a command or key", completeWord);
    // Has to follow EL_EDITOR, which loads that editor's own key map, and EL_ADDFN, which defines
    // the name bound here.
    lib.el_set(m_pEditor->el, EL_BIND, "^I", "sensorctl-complete", nullptr);
}

void LineReader::setCompletions(const std::vector<std::string>& words) { g_completions = words; }

LineReader::~LineReader() {
    if (m_pEditor == nullptr) return;
    // The editor ends first, as it still refers to the history handed to it with EL_HIST.
    editLibrary().el_end(m_pEditor->el);
    editLibrary().history_end(m_pEditor->history);
    delete m_pEditor;
}

bool LineReader::read(const char* prompt, std::string& line) {
    if (m_pEditor == nullptr) {
        if (m_bTerminal) {
            fputs(prompt, stderr);
            fflush(stderr);
        }
        bool ok = static_cast<bool>(std::getline(std::cin, line));
        if (!ok && m_bTerminal) fputs("\n", stderr);
        return ok;
    }
    // Reports share standard error with the editor; passed on now, those already printed cannot
    // land in the middle of the line being edited.
    syncReports();
    g_szPrompt = prompt;
    int count = 0;
    const char* text = editLibrary().el_gets(m_pEditor->el, &count);
    // The end of the input or a read error. An empty line is neither: its line break counts as one
    // character, and it comes back as an empty string with true.
    if (text == nullptr || count <= 0) {
        fputs("\n", stderr);
        return false;
    }
    line.assign(text, static_cast<size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return true;
}

void LineReader::remember(const std::string& line) {
    if (m_pEditor != nullptr) editLibrary().history(m_pEditor->history, &m_pEditor->event, H_ENTER, line.c_str());
}

#else

// Never created in this build, so m_pEditor stays null and the destructor has nothing to release.
struct LineReader::Editor {};

LineReader::LineReader() : m_bTerminal(stdinIsTerminal()), m_pEditor(nullptr) {}

LineReader::~LineReader() {}

bool LineReader::read(const char* prompt, std::string& line) {
    if (m_bTerminal) {
        syncReports();
        fputs(prompt, stderr);
        fflush(stderr);
    }
    // A last line without a line break still counts as read; the call after it returns false.
    bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (!ok && m_bTerminal) fputs("\n", stderr);
    return ok;
}

void LineReader::remember(const std::string&) {}

void LineReader::setCompletions(const std::vector<std::string>&) {}

#endif

}  // namespace sensorctl
