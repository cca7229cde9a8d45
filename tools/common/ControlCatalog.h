// The controls of a device as its user sees them: every parameter of the
// dynamic UI style (the text of ISensorController::getUIStyleFile) with its
// type, range or choices and default, joined with the current scheme's
// table and the scheme's file. Shared by the tools that show or check
// parameters; it knows nothing of command lines or HTTP.
#ifndef SENSOR_TOOLS_CONTROLCATALOG_H
#define SENSOR_TOOLS_CONTROLCATALOG_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "SensorTypes.h"

namespace sensorops {

enum class ControlType { Integer, Menu, Boolean };

// "integer", "menu", "boolean".
const char* controlTypeName(ControlType type);

struct MenuEntry {
    int32_t value;      // the item's "index"
    std::string label;  // its "label", may be empty
};

struct Control {
    u32 key = 0;          // leading number of the element's "id"
    std::string keyName;  // "KEY_BRIGHTNESS", or "" for a key outside the map
    std::string label;    // the style's "name": "Brightness"
    std::string tab;      // "key" of the enclosing tab: "image"
    std::string tabName;  // its "name": "Image"
    std::string unit;     // "unit", may be empty
    ControlType type = ControlType::Integer;

    // Integer: "min" and "max" (hasRange when both are given), "step".
    // Menu and boolean: min and max are the lowest and highest entry.
    bool hasRange = false;
    int32_t min = 0;
    int32_t max = 0;
    bool hasStep = false;
    int32_t step = 1;
    std::vector<MenuEntry> entries;  // menu and boolean only

    int32_t defaultValue = 0;  // the style's "value": the factory value

    bool hasValue = false;  // the current scheme's table holds the key
    int32_t value = 0;
    bool hasStored = false;  // the scheme's file holds the key
    int32_t stored = 0;

    bool dynamic = false;     // range or choices came from the image-algorithm library at run time
    bool unsaved = false;     // value differs from the scheme's file
    bool outOfRange = false;  // value outside the range or not one of the choices
    std::string inactive;     // why the item has no effect now ("Exposure mode is Auto"), or ""
};

// What a catalog is built from.
struct CatalogSource {
    std::string style;                     // the dynamic UI style document
    std::vector<int32_t> dynamicCommands;  // ids whose ranges the library reports at run time
    std::vector<KeyVal> current;           // the current scheme's table
    bool hasStored = false;                // false: no usable scheme file (factory table, or damaged)
    std::vector<KeyVal> stored;            // the scheme file's records
};

// One control per element of the style that carries both "id" and "value"
// (the parameters of every scheme table), in document order. False, with
// error set, when the style does not parse.
bool buildCatalog(const CatalogSource& source, std::vector<Control>& controls, std::string& error);
// The same in two walks of one parse: the first gives the keys in order,
// from which complete fills in the rest of the source (the values), the
// second the controls.
bool buildCatalog(CatalogSource& source, const std::function<void(const std::vector<u32>&, CatalogSource&)>& complete,
                  std::vector<Control>& controls, std::string& error);

// The first control of each of the keys, in document order, as
// buildCatalog gives its type, range or choices and default; no values
// (the source's tables are not read). False, with error set, when the style
// does not parse.
bool buildControls(const std::string& style, const std::vector<u32>& keys, std::vector<Control>& controls,
                   std::string& error);

// The first control with this key, or null.
const Control* findControl(const std::vector<Control>& controls, u32 key);

// The control that a user's words name by its label: "zoom position",
// "WDR strength", "shutter" (any case, any separators). The label's words
// exactly, else the one control whose label holds every word; null with
// error set when none or several do.
const Control* findByLabel(const std::vector<Control>& controls, const std::string& words, std::string& error);

// The menu entry that a user's words name by its label ("manual",
// "shutter priority", "1/50"), any case; false when none does.
bool entryByLabel(const Control& control, const std::string& words, int32_t& value);

// Whether value lies within the control's range or is one of its choices.
// A control without range (an integer without "min" and "max") takes any
// value; a menu whose choices were all withdrawn takes none.
bool valueAllowed(const Control& control, int32_t value);

// What the control allows, for messages and listings: "0 to 100",
// "0 to 100 in steps of 5", "0 (Off), 1 (On)", "any value", "no value".
std::string allowedText(const Control& control);

// The label of a menu entry, or "" when value is none of them.
std::string entryLabel(const Control& control, int32_t value);

// A scheme file: records of 8 bytes, key then value, little-endian. The
// file is sound when it holds exactly one record per entry of the table,
// with the table's keys in the table's order, or the same records in an
// older order, which the library reads whole: the records are then
// returned in the table's order and olderOrder (where given) is set.
// Otherwise fault says what is wrong ("664 bytes, 680 expected (85
// records of 8 bytes)", "record 3 holds key 7, the table has KEY_...
// (0x22) there"), and the records that could be read are returned.
bool readSchemeRecords(const std::string& bytes, const std::vector<KeyVal>& table, std::vector<KeyVal>& records,
                       std::string& fault, bool* olderOrder = nullptr);

// What sensorctl and sensord say of a file in an older order.
extern const char kOlderOrderNote[];

}  // namespace sensorops

#endif
