// Items that have no effect in the present state of others: a fixed
// shutter under automatic exposure, a manual strength in automatic mode,
// the infrared strengths with the lamp off. A table of which item depends
// on which other items' values; the reason names the first other item
// that leaves it without effect, by its label and its choice ("Exposure
// mode is Auto").
#ifndef TOOLS_COMMON_CONTROLRULES_H
#define TOOLS_COMMON_CONTROLRULES_H

#include <vector>

#include "ControlCatalog.h"

namespace sensorops {

// The item takes effect only while the controlling item holds one of the
// listed values.
struct ActiveWhen {
    u32 by;
    std::vector<int32_t> values;
};

// An item takes effect only while every one of its conditions holds; the
// first that does not gives the reason.
struct InactiveRule {
    u32 item;
    std::vector<ActiveWhen> conditions;
};

// Every rule, one for each item that has any.
const std::vector<InactiveRule>& inactiveRules();

// Sets each control's inactive reason from the values of the catalog; a
// condition whose controlling item the style does not have, or that holds
// no value, leaves the item active.
void markInactive(std::vector<Control>& controls);

}  // namespace sensorops

#endif
