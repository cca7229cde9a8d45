// list: every control of the current scheme with its type, range, default,
// value and flags, as text or JSON.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "ControlJson.h"
#include "KeyNames.h"
#include "Output.h"

namespace sensorctl {

namespace {

// Keeps a missing number apart from a real 0: the value is printed only when known, otherwise the
// given mark, "-" for a range or "?" for a value.
std::string numberOr(bool known, int32_t value, const char* otherwise) {
    return known ? std::to_string(value) : otherwise;
}

std::string flagText(const Control& c) {
    std::string text;
    for (const std::string& flag : controlFlags(c)) text += (text.empty() ? "" : ",") + flag;
    return text;
}

// A control without a key name is shown by its key in hex, so the name column is never blank for
// it. "0x" and eight digits fit the buffer.
std::string nameOf(const Control& c) {
    char number[16];
    snprintf(number, sizeof(number), "0x%x", c.key);
    return c.keyName.empty() ? std::string(number) : shortName(c.keyName.c_str());
}

// The page's words for a control: its label, and the tab it is on as a
// heading over the tab's controls.
void printText(const DeviceCatalog& catalog, bool menus) {
    // The name and label columns as wide as their longest entry, so that
    // no row shifts.
    int nameWidth = 22, labelWidth = 24;
    // A first pass over all controls, since the widths must be settled before the heading row is
    // printed. 22 and 24 are the least widths; longer entries widen the column for every row.
    for (const Control& c : catalog.controls) {
        nameWidth = std::max(nameWidth, static_cast<int>(nameOf(c).size()));
        labelWidth = std::max(labelWidth, static_cast<int>(c.label.size()));
    }
    outLine("%-*s %-*s %-6s %-8s %6s %6s %5s %8s %8s  %s", nameWidth, "name", labelWidth, "label", "key", "type", "min",
            "max", "step", "default", "value", "flags");
    // A start value meant to differ from any real tab, the empty one included, so that the first
    // control also opens a heading.
    std::string tab = "\x01";
    for (const Control& c : catalog.controls) {
        // A heading is printed whenever the tab changes from one row to the next. Controls of one
        // tab must therefore stand together in the catalog, or its heading appears again.
        if (c.tab != tab) {
            tab = c.tab;
            std::string heading = c.tabName.empty() ? c.tab : c.tabName;
            outLine("\n%s%s", heading.c_str(), c.tab.empty() || c.tab == heading ? "" : (" (" + c.tab + ")").c_str());
        }
        char key[16];
        snprintf(key, sizeof(key), "0x%x", c.key);
        // Only an integer with a range has a step. One that states no step counts in ones, so it
        // shows 1; a menu shows "-".
        std::string step = c.type == ControlType::Integer && c.hasRange ? std::to_string(c.hasStep ? c.step : 1) : "-";
        std::string flags = flagText(c);
        if (!c.inactive.empty()) flags += std::string(flags.empty() ? "" : " ") + "(" + c.inactive + ")";
        outLine("%-*s %-*s %-6s %-8s %6s %6s %5s %8d %8s  %s", nameWidth, nameOf(c).c_str(), labelWidth,
                c.label.c_str(), key, controlTypeName(c.type), numberOr(c.hasRange, c.min, "-").c_str(),
                numberOr(c.hasRange, c.max, "-").c_str(), step.c_str(), c.defaultValue,
                numberOr(c.hasValue, c.value, "?").c_str(), flags.c_str());
        // Integers have no menu to print, so only the other types go on to their entries.
        if (!menus || c.type == ControlType::Integer) continue;
        for (const MenuEntry& e : c.entries)
            outLine("    %6d: %s%s", e.value, e.label.c_str(), c.hasValue && e.value == c.value ? "  (current)" : "");
        if (c.entries.empty()) outLine("    (no choice left by the image-algorithm library)");
    }
}

}  // namespace

int checkList(const char* command, const Args&, const Flags& flags) {
    std::string format = flags.get("--format", "text");
    if (format != "text" && format != "json")
        return usageError(command, "--format '" + format + "' is neither text nor json");
    // Refused rather than ignored, so that nobody takes --menus for the reason the JSON holds
    // menus.
    if (flags.has("--menus") && format == "json")
        return usageError(command, "--menus is for the text form (json always holds the menus)");
    return EXIT_OK;
}

int cmdList(Context& c, const Args&) {
    DeviceCatalog catalog;
    sensorops::Outcome o = c.ops->catalog(catalog);
    if (!o.ok()) return refused("list", o);
    return printCatalog(catalog, c.flags);
}

int printCatalog(const DeviceCatalog& catalog, const Flags& flags) {
    // Without --format the value is not "json" and the text form follows, the same default that
    // checkList uses.
    if (flags.get("--format") == "json") {
        nlohmann::json doc;
        doc["scheme"] = catalog.scheme;
        doc["factory"] = catalog.factory;
        doc["scheme_file"] = catalog.schemeFile;
        // The fault key is written only when there is a fault, so a reader of the JSON must test
        // for its presence.
        if (!catalog.fileFault.empty()) doc["scheme_file_fault"] = catalog.fileFault;
        doc["controls"] = catalogToJson(catalog.controls);
        outLine("%s", doc.dump(2).c_str());
        return EXIT_OK;
    }
    outLine("scheme %d%s%s", catalog.scheme, catalog.factory ? " (factory table)" : "",
            catalog.fileFault.empty() ? "" : ("; its file " + catalog.schemeFile + " " + catalog.fileFault).c_str());
    printText(catalog, flags.has("--menus"));
    return EXIT_OK;
}

}  // namespace sensorctl
