// A program's options as a table: each option once, with how its value is
// read and its help; the reading and the help come from the table. Both
// tools declare theirs in this form, and share the readers of the options
// they have in common (OptionReaders.h).
#ifndef TOOLS_COMMON_OPTIONTABLE_H
#define TOOLS_COMMON_OPTIONTABLE_H

#include <stddef.h>

#include <string>
#include <vector>

namespace sensorops {

// Reads an option's value into the options; "" when it fits, else why not.
template <typename O>
struct OptionDef {
    const char* shortName;                                // "-q", or null
    const char* name;                                     // "--quiet"
    const char* valueName;                                // "DIR", or null for a switch
    const char* needs;                                    // what the value is: "a folder"
    std::string (*read)(const std::string& value, O& o);  // options with a value
    void (*set)(O& o);                                    // switches
    const char* help;                                     // lines after the first indented by the help
    bool optionalValue = false;                           // the value only as --name=VALUE; --name alone reads ""
};

struct OptionFault {
    std::string where;
    std::string message;
};

// What the table's reader needs to know of one option, whatever the
// options' type.
struct OptionShape {
    const char* shortName;
    const char* name;
    const char* valueName;
    const char* needs;
    bool optionalValue;
};

// How one word (and maybe the next) reads against an option: false when
// it is not this option; else value holds the value ("" for a switch) and
// fault says what is wrong, if anything.
bool matchOption(const OptionShape& shape, const std::vector<std::string>& args, size_t& pos, std::string& value,
                 OptionFault& fault);

// The help lines of one option, its head padded to the help column.
std::string optionHelpLines(const OptionShape& shape, const char* help);

template <typename O>
OptionShape shapeOf(const OptionDef<O>& d) {
    return OptionShape{d.shortName, d.name, d.valueName, d.needs, d.optionalValue};
}

// Reads the options from args[pos...] up to the first word that is not an
// option (or past "--"), which pos then indexes. False with the fault.
template <typename O>
bool readOptionTable(const std::vector<OptionDef<O>>& table, const std::vector<std::string>& args, size_t& pos,
                     O& options, const std::string& unknown, OptionFault& fault) {
    while (pos < args.size() && args[pos].size() > 1 && args[pos][0] == '-') {
        if (args[pos] == "--") {
            ++pos;
            break;
        }
        bool matched = false;
        for (const OptionDef<O>& def : table) {
            std::string value;
            if (!matchOption(shapeOf(def), args, pos, value, fault)) continue;
            matched = true;
            if (!fault.message.empty()) return false;
            if (def.valueName == nullptr) {
                def.set(options);
                break;
            }
            std::string why = def.read(value, options);
            if (!why.empty()) {
                fault = OptionFault{def.name, why};
                return false;
            }
            break;
        }
        if (!matched) {
            fault = OptionFault{"", "unknown " + unknown + " '" + args[pos] + "'"};
            return false;
        }
        ++pos;
    }
    return true;
}

template <typename O>
std::string optionTableHelp(const std::vector<OptionDef<O>>& table) {
    std::string text;
    for (const OptionDef<O>& def : table) text += optionHelpLines(shapeOf(def), def.help);
    return text;
}

}  // namespace sensorops

#endif
