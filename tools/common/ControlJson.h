// The controls as JSON, one shape for every tool that prints or serves them:
//   {"key": 34, "name": "KEY_BRIGHTNESS", "short": "brightness",
//    "label": "Brightness", "tab": "image", "type": "integer",
//    "min": 0, "max": 100, "step": 1, "default": 50, "value": 75,
//    "stored": 50, "unit": "s", "flags": ["unsaved"],
//    "menu": [{"value": 0, "label": "Off"}, ...]}
// "min"/"max" only with a range, "step" only when the style gives one,
// "value"/"stored" only when known, "unit" only when given, "menu" for
// menus and booleans.
#ifndef SENSOR_TOOLS_CONTROLJSON_H
#define SENSOR_TOOLS_CONTROLJSON_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ControlCatalog.h"

namespace sensorops {

// "dynamic", "unsaved", "out-of-range", in that order, those that hold.
std::vector<std::string> controlFlags(const Control& control);

nlohmann::json controlToJson(const Control& control);
nlohmann::json catalogToJson(const std::vector<Control>& controls);

// The inverse, for a tool that reads the controls from a server: false,
// with error set, when an entry lacks a field of the shape or holds a
// value of the wrong type.
bool controlFromJson(const nlohmann::json& entry, Control& control, std::string& error);
bool catalogFromJson(const nlohmann::json& list, std::vector<Control>& controls, std::string& error);

}  // namespace sensorops

#endif
