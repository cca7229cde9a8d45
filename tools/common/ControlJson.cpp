#include "ControlJson.h"

#include "KeyNames.h"

namespace sensorctl {

std::vector<std::string> controlFlags(const Control& control) {
    std::vector<std::string> flags;
    if (control.dynamic) flags.push_back("dynamic");
    if (control.unsaved) flags.push_back("unsaved");
    if (control.outOfRange) flags.push_back("out-of-range");
    return flags;
}

nlohmann::json controlToJson(const Control& c) {
    nlohmann::json j;
    j["key"] = c.key;
    j["name"] = c.keyName;
    j["short"] = c.keyName.empty() ? std::string() : shortName(c.keyName.c_str());
    j["label"] = c.label;
    j["tab"] = c.tab;
    j["type"] = controlTypeName(c.type);
    if (c.hasRange) {
        j["min"] = c.min;
        j["max"] = c.max;
    }
    if (c.hasStep) j["step"] = c.step;
    j["default"] = c.defaultValue;
    if (c.hasValue) j["value"] = c.value;
    if (c.hasStored) j["stored"] = c.stored;
    if (!c.unit.empty()) j["unit"] = c.unit;
    j["flags"] = controlFlags(c);
    if (c.type != ControlType::Integer) {
        nlohmann::json menu = nlohmann::json::array();
        for (const MenuEntry& e : c.entries) menu.push_back({{"value", e.value}, {"label", e.label}});
        j["menu"] = menu;
    }
    return j;
}

nlohmann::json catalogToJson(const std::vector<Control>& controls) {
    nlohmann::json list = nlohmann::json::array();
    for (const Control& c : controls) list.push_back(controlToJson(c));
    return list;
}

}  // namespace sensorctl
