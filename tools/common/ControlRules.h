// Items that have no effect in the present state of others: a fixed
// shutter under automatic exposure, a manual strength in automatic mode,
// the iris speed with an automatic iris. A table of which item depends on
// which other item's value; the reason names the other item by its label
// and its choice ("Exposure mode is Auto").
#ifndef TOOLS_COMMON_CONTROLRULES_H
#define TOOLS_COMMON_CONTROLRULES_H

#include <vector>

#include "ControlCatalog.h"

namespace sensorops {

// An item takes effect only while the controlling item holds one of the
// listed values.
struct InactiveRule {
    u32 item;
    u32 by;
    std::vector<int32_t> activeWhen;
};

// Every rule, in the order they are applied.
const std::vector<InactiveRule>& inactiveRules();

// Sets each control's inactive reason from the values of the catalog; a
// rule whose controlling item the style does not have leaves it active.
void markInactive(std::vector<Control>& controls);

}  // namespace sensorops

#endif
