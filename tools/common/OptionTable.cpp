/*
 * Matches command words against one option's shape and lays out that option's help.
 * readOptionTable offers the current word to matchOption for one definition after another until
 * one claims it, and a claimed word with a fault ends the reading. On return pos stands on the
 * last word used, so the caller's own step moves past it.
 */
#include "OptionTable.h"

#include "Numbers.h"

namespace sensorops {

namespace {

const size_t kHelpColumn = 20;

// "--name=value".
bool hasInlineValue(const std::string& arg, const std::string& name) {
    // The size test comes first so that the index of '=' is inside the word; "--rootdir=x" is not
    // "--root", as a 'd' follows the name.
    return arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=';
}

// A value given as the next word must not look like an option: "--root -q"
// is a forgotten folder name, not a folder named "-q". Numbers pass.
bool looksLikeOption(const std::string& word) {
    int32_t number = 0;
    return word.size() > 1 && word[0] == '-' && !parseInt32(word, number);
}

}  // namespace

bool matchOption(const OptionShape& d, const std::vector<std::string>& args, size_t& pos, std::string& value,
                 OptionFault& fault) {
    const std::string& arg = args[pos];
    bool named = arg == d.name || (d.shortName != nullptr && arg == d.shortName);
    fault = OptionFault();
    value.clear();
    // A switch matches by its bare name alone, so "--quiet=1" is not claimed here.
    if (d.valueName == nullptr) return named;
    if (hasInlineValue(arg, d.name)) {
        // An inline value skips the looksLikeOption test, and "--root=" gives an empty value for
        // the reader to judge.
        value = arg.substr(std::string(d.name).size() + 1);
    } else if (named && d.optionalValue) {
        // A command has no colon: this is the address, in the wrong form.
        if (pos + 1 < args.size() && args[pos + 1].find(':') != std::string::npos)
            fault = OptionFault{d.name, "takes its value only as " + std::string(d.name) + "=" + args[pos + 1]};
    } else if (named) {
        if (pos + 1 >= args.size())
            fault = OptionFault{d.name, std::string("needs ") + d.needs};
        else if (looksLikeOption(args[pos + 1]))
            fault = OptionFault{d.name, "needs " + std::string(d.needs) + ", not the option '" + args[pos + 1] +
                                            "' (write " + d.name + "=VALUE for such a value)"};
        else
            value = args[++pos];
    } else {
        return false;
    }
    return true;
}

std::string optionHelpLines(const OptionShape& d, const char* help) {
    std::string head = "  ";
    head += d.shortName != nullptr ? std::string(d.shortName) + ", " : "";
    head += d.name;
    if (d.valueName != nullptr) head += (d.optionalValue ? "" : " ") + std::string(d.valueName);
    // "  -q, --quiet" has 13 characters and is padded to 20; a head of 20 or more gets one space
    // instead.
    if (head.size() < kHelpColumn)
        head.resize(kHelpColumn, ' ');
    else
        head += " ";
    std::string text, lines = help;
    size_t start = 0;
    bool first = true;
    // With <= an empty help text still yields one line, the one that carries the head.
    while (start <= lines.size()) {
        size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        text += (first ? head : std::string(kHelpColumn, ' ')) + line + "\n";
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return text;
}

}  // namespace sensorops
