// The controls of the dynamic UI style document: what each parameter is
// (range, choices, on/off, button), where it sits, and whether a value
// fits it.
#ifndef SENSORD_CONTROLS_H
#define SENSORD_CONTROLS_H

#include <string>
#include <vector>

#include "SensorTypes.h"

namespace sensord {

struct Choice {
    int value;
    std::string label;
};

struct Control {
    enum Kind { Integer, Menu, Boolean, Button, Label };
    u32 key = 0;
    std::string name;
    std::string tabKey;
    std::string tabName;
    Kind kind = Integer;
    bool hasRange = false;
    int min = 0;
    int max = 0;
    std::vector<Choice> choices;
    bool hasValue = false;  // part of every scheme table
    int styleValue = 0;     // the style's value: the factory default
    std::string unit;
};

const char* kindName(Control::Kind kind);

class Controls {
public:
    // Reads the controls of a style document; false when it does not parse.
    bool parse(const std::string& styleText);
    const std::vector<Control>& all() const { return m_controls; }
    const Control* find(u32 key) const;
    // True when value fits the control; otherwise why says so in one line.
    static bool fits(const Control& control, long long value, std::string& why);

private:
    std::vector<Control> m_controls;
};

}  // namespace sensord

#endif
