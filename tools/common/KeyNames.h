// Parameter keys by name: the KEY_ names, their short forms and a few
// everyday aliases, for reading keys from the command line and printing
// them back.
#ifndef TOOLS_COMMON_KEYNAMES_H
#define TOOLS_COMMON_KEYNAMES_H

#include <string>
#include <vector>

#include "SensorTypes.h"

namespace sensorops {

struct KeyName {
    const char* name;  // "KEY_BRIGHTNESS"
    u32 key;
};

// Reads a key given as a KEY_ name (any case), a short name (the KEY_ name
// without its prefix, any case, '-' for '_'), an alias (wdr, fps, ...) or a
// number (decimal or 0x hex) of a key of the map. On failure error says why.
bool parseKey(const std::string& text, u32& key, std::string& error);

// The KEY_ name of a key of the map, or null.
const char* keyName(u32 key);

// The KEY_ name, or "0x%x" for a key without a name.
std::string keyLabel(u32 key);

// The short names of every key of the map, in its order.
std::vector<std::string> shortKeyNames();

// Every key of the map, in its order.
std::vector<u32> mapKeys();

// The short name of a KEY_ name: "KEY_MAX_SHUTTER" -> "max_shutter".
std::string shortName(const char* name);

}  // namespace sensorops

#endif
