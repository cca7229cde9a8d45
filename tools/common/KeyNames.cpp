/*
 * Turns key text into key numbers and back by searching tables that are filled from one shared key
 * list. parseKey accepts the main table and the aliases only, while keyName and keyLabel search
 * the video keys as well, so a key may print with a name and still be refused as input. Text is
 * folded to one spelling before it is compared.
 */
#include "KeyNames.h"

#include <ctype.h>
#include <stdio.h>

#include <vector>

#include "Numbers.h"

namespace sensorops {

namespace {

// The keys of the key-command map, in its order.
#define SNS_KEY_CMD(name, key, cmd, handler) {#name, name},
#define SNS_SCHEME_KEY(name, key) {#name, name},
const std::vector<KeyName> kKeyNames = {
#include "SensorKeys.def"
};

// Keys that only the video module hears; named in traces, never read.
#define SNS_VIDEO_KEY(name, key) {#name, name},
const KeyName kVideoKeyNames[] = {
#include "SensorKeys.def"
};

// Everyday words for a few keys whose KEY_ names are long or unusual.
const KeyName kAliases[] = {
    {"wdr", KEY_WDR_MODE},
    {"fps", KEY_SENSOR_FPS},
    {"defog", KEY_DEFLG_SWITCH},
    {"exposure", KEY_EXPOSE_MODE},
};

std::string lower(const std::string& text) {
    std::string t = text;
    for (char& c : t) {
        // tolower is undefined for a negative char, hence the cast to unsigned char.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (c == '-') c = '_';
    }
    return t;
}

bool isMapKey(u32 key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return true;
    return false;
}

}  // namespace

std::string shortName(const char* name) {
    std::string t = lower(name);
    return t.compare(0, 4, "key_") == 0 ? t.substr(4) : t;
}

bool parseKey(const std::string& text, u32& key, std::string& error) {
    if (text.empty()) {
        error = "empty key";
        return false;
    }
    // Text that begins with a digit is read as a number only and does not fall through to the
    // names.
    if (isdigit(static_cast<unsigned char>(text[0]))) {
        u32 number = 0;
        if (!parseUInt32(text, number)) {
            error = "'" + text + "' is not a key number";
            return false;
        }
        if (!isMapKey(number)) {
            error = "unknown key " + text + " (not in the key-command map; see 'sensorctl keys')";
            return false;
        }
        key = number;
        return true;
    }
    std::string wanted = lower(text);
    for (const KeyName& k : kKeyNames) {
        // Both sides are folded, so "KEY_MAX_SHUTTER", "Max-Shutter" and "max_shutter" all find
        // the same entry.
        if (wanted == lower(k.name) || wanted == shortName(k.name)) {
            key = k.key;
            return true;
        }
    }
    // Searched last, so a real key name wins over an alias of the same spelling. Aliases must be
    // written in lower case, as only the wanted text is folded.
    for (const KeyName& k : kAliases) {
        if (wanted == k.name) {
            key = k.key;
            return true;
        }
    }
    error = "unknown key '" + text + "' (see 'sensorctl keys')";
    return false;
}

std::vector<std::string> shortKeyNames() {
    std::vector<std::string> names;
    for (const KeyName& k : kKeyNames) names.push_back(shortName(k.name));
    return names;
}

std::vector<u32> mapKeys() {
    std::vector<u32> keys;
    keys.reserve(kKeyNames.size());
    for (const KeyName& k : kKeyNames) keys.push_back(k.key);
    return keys;
}

// The pointer refers to a string literal, so callers may keep it without copying.
const char* keyName(u32 key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    for (const KeyName& k : kVideoKeyNames)
        if (k.key == key) return k.name;
    return nullptr;
}

std::string keyLabel(u32 key) {
    const char* name = keyName(key);
    if (name != nullptr) return name;
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%x", key);
    return buf;
}

}  // namespace sensorops
