// A settings backup: every user scheme's table (its time window with it)
// as one JSON text that a user can read and compare, and the whole check
// of such a text against a device before any of it is applied.
//
// Version 1:
//   {
//     "format": "sensor-settings",
//     "version": 1,
//     "schemes": [
//       {"scheme": 0, "values": {"KEY_SCHEME_ENABLE": 1, ..., "KEY_BRIGHTNESS": 50, ...}},
//       ...
//     ]
//   }
// One entry per user scheme, in order; "values" holds every key of the
// scheme table, in table order, by its KEY_ name (a key without a name as
// "0x..."). The factory table and the mode are not part of it: the first
// comes from the style, the second is not stored by the camera.
#ifndef TOOLS_COMMON_SETTINGSFILE_H
#define TOOLS_COMMON_SETTINGSFILE_H

#include <string>
#include <vector>

#include "ControlCatalog.h"
#include "Operations.h"

namespace sensorops {

extern const char kSettingsFormat[];  // "sensor-settings"
const int kSettingsVersion = 1;

// The text of the tables of schemes 0, 1, ... (each in table order).
std::string settingsText(const std::vector<std::vector<KeyVal>>& schemes);

// Reads a settings text for a device with schemeSum user schemes and these
// controls (the table's keys, in table order): each scheme's table in table
// order. Everything is checked before it returns: the form, the version,
// each key known and given once, no key of the table missing, each value
// within its control's range or choices, each window one that a flush
// stores. A refusal (Fault::Invalid) names the first fault with its place
// ("scheme 3: KEY_BRIGHTNESS=500 is out of range: ..."); a value's refusal
// is in its value.
Outcome readSettingsText(const std::string& text, const std::vector<Control>& controls, int schemeSum,
                         std::vector<std::vector<KeyVal>>& schemes);

// The check of one scheme's table (in table order) against the controls:
// each value allowed and the window one that a flush stores. The refusal's
// reason starts with "scheme N: ".
Outcome checkSchemeTable(int scheme, const std::vector<KeyVal>& table, const std::vector<Control>& controls);

// The window a table holds (its first five keys, by key).
Window windowOfTable(const std::vector<KeyVal>& table);
// The library's result of a flush of this window: SNS_SUCCESS or a window refusal.
int windowCode(const Window& window);

}  // namespace sensorops

#endif
