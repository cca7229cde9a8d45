// Whole tables into user schemes, each stored on flash by the controller's
// own flush (which replaces a scheme's file power-safe). The controller
// stores only its current scheme, so each scheme is made current in turn,
// in manual mode so that the sensor thread does not switch meanwhile; the
// scheme and the mode that were current come back at the end, and with
// them the current scheme's values reach the image-algorithm library.
#ifndef TOOLS_COMMON_SCHEMESTORE_H
#define TOOLS_COMMON_SCHEMESTORE_H

#include <functional>
#include <vector>

#include "Operations.h"

namespace sensorops {

struct SchemeTable {
    int scheme = -1;            // a user scheme
    std::vector<KeyVal> table;  // checked already, in table order
};

// Stores each table in its scheme, in the order given; told of each
// scheme as soon as it is stored. The first failure ends it: that
// scheme's table is returned to its file ('restore-last'), the schemes
// before it stay stored, those after it are left as they were, and the
// refusal (Fault::Failed) says which were stored and which not. stored
// lists the schemes stored, in order.
Outcome storeSchemeTables(Operations& ops, const std::vector<SchemeTable>& tables, std::vector<int>& stored,
                          const std::function<void(int scheme)>& onStored = nullptr);

// "schemes 0, 1 and 2", "scheme 3", "no scheme".
std::string schemeListText(const std::vector<int>& schemes);

}  // namespace sensorops

#endif
