/*
 * Turns the XML text of a style document into a flat list of controls and checks values against
 * them. parse() walks the element tree, handing the nearest enclosing tab down, and makes one
 * Control from each element that has an id. Afterwards find() and fits() work on that list alone,
 * so the XML tree is gone once parse() returns.
 */
#include "Controls.h"

#include <stdlib.h>

#include <tinyxml.h>

namespace sensord {

namespace {

// Text after the number is ignored: "12 dB" gives 12. A missing attribute and text without a
// number both give 0, so presence has to be tested on the attribute itself, as hasValue and
// hasRange do.
int leadingInt(const char* text) { return text != nullptr ? atoi(text) : 0; }

std::string attr(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

// The order counts too: choices 0, 1 make a Boolean, while 1, 0 stay a Menu.
bool isOnOff(const std::vector<Choice>& choices) {
    return choices.size() == 2 && choices[0].value == 0 && choices[1].value == 1;
}

Control readControl(const TiXmlElement* e, const TiXmlElement* tab) {
    Control c;
    c.key = static_cast<u32>(leadingInt(e->Attribute("id")));
    c.name = attr(e, "name");
    if (tab != nullptr) {
        c.tabKey = attr(tab, "key");
        c.tabName = attr(tab, "name");
    }
    c.unit = attr(e, "unit");
    c.hasValue = e->Attribute("value") != nullptr;
    c.styleValue = leadingInt(e->Attribute("value"));
    for (const TiXmlElement* item = e->FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
        if (item->Attribute("index") != nullptr) c.choices.push_back(Choice{leadingInt(item->Attribute("index")), attr(item, "label")});
    std::string type = attr(e, "type");
    if (e->Attribute("min") != nullptr && e->Attribute("max") != nullptr) {
        c.hasRange = true;
        c.min = leadingInt(e->Attribute("min"));
        c.max = leadingInt(e->Attribute("max"));
    }
    // An explicit button or label wins over any choices found. A combo without choices still
    // becomes a Menu, and fits() then refuses every value for it as "(no choices)".
    if (type == "button")
        c.kind = Control::Button;
    else if (type == "label")
        c.kind = Control::Label;
    else if (type == "combo" || !c.choices.empty())
        c.kind = isOnOff(c.choices) ? Control::Boolean : Control::Menu;
    else
        c.kind = Control::Integer;
    return c;
}

void walk(const TiXmlElement* e, const TiXmlElement* tab, std::vector<Control>& out) {
    for (; e != nullptr; e = e->NextSiblingElement()) {
        // A key without an id marks a tab, and a nested tab replaces the outer one for what lies
        // below it. An element with an id is not searched for further controls, because its
        // children are its choices.
        if (e->Attribute("key") != nullptr && e->Attribute("id") == nullptr) {
            walk(e->FirstChildElement(), e, out);
        } else if (e->Attribute("id") != nullptr) {
            out.push_back(readControl(e, tab));
        } else {
            walk(e->FirstChildElement(), tab, out);
        }
    }
}

}  // namespace

const char* kindName(Control::Kind kind) {
    switch (kind) {
    case Control::Integer: return "integer";
    case Control::Menu: return "menu";
    case Control::Boolean: return "boolean";
    case Control::Button: return "button";
    case Control::Label: return "label";
    }
    return "integer";
}

bool Controls::parse(const std::string& styleText) {
    // Cleared first, so a failed parse leaves an empty list and not the controls of the previous
    // style.
    m_controls.clear();
    TiXmlDocument doc;
    doc.Parse(styleText.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error() || doc.RootElement() == nullptr) return false;
    walk(doc.RootElement()->FirstChildElement(), nullptr, m_controls);
    return true;
}

const Control* Controls::find(u32 key) const {
    // With duplicate keys the first one that holds a value wins. The pointer goes stale at the
    // next parse().
    for (const Control& c : m_controls)
        if (c.key == key && c.hasValue) return &c;
    return nullptr;
}

bool Controls::fits(const Control& c, long long value, std::string& why) {
    std::string label = (c.name.empty() ? "key" : c.name) + " (" + std::to_string(c.key) + ")";
    if (c.kind == Control::Button || c.kind == Control::Label || !c.hasValue) {
        why = label + " holds no value";
        return false;
    }
    // Choices decide alone when there are any; a range on the same control is then not looked at.
    if (!c.choices.empty()) {
        std::string allowed;
        for (const Choice& ch : c.choices) {
            if (ch.value == value) return true;
            allowed += (allowed.empty() ? "" : ", ") + std::to_string(ch.value);
        }
        why = label + ": " + std::to_string(value) + " is not one of " + (allowed.empty() ? "(no choices)" : allowed);
        return false;
    }
    if (c.hasRange && (value < c.min || value > c.max)) {
        why = label + ": " + std::to_string(value) + " is outside " + std::to_string(c.min) + " to " +
              std::to_string(c.max);
        return false;
    }
    // The value arrives as long long so that 2147483648 is refused here instead of wrapping to a
    // negative int.
    if (value < -2147483648LL || value > 2147483647LL) {
        why = label + ": " + std::to_string(value) + " does not fit a 32-bit value";
        return false;
    }
    return true;
}

}  // namespace sensord
