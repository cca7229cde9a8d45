// Which commands have ranges that the image-algorithm library reports at
// run time: its own list, asked for read-only, as the dynamic style asks.
#ifndef SENSOR_TOOLS_DYNAMICCOMMANDS_H
#define SENSOR_TOOLS_DYNAMICCOMMANDS_H

#include <stdint.h>

#include <vector>

namespace sensorops {

// The library's list of dynamic commands; empty when it refuses the query.
std::vector<int32_t> queryDynamicCommands();

}  // namespace sensorops

#endif
