// What the image-algorithm library holds of the table's keys that it
// takes one command each, under the key's own id. Where it differs from
// the table, the table's value did not reach the pipeline or the pipeline
// was moved without the table (an iris step, a set on the factory table);
// the page says both.
#ifndef SENSORD_PIPELINEVALUES_H
#define SENSORD_PIPELINEVALUES_H

#include <stdint.h>

#include <map>

#include <nlohmann/json.hpp>

#include "SensorTypes.h"

namespace sensord {

typedef std::map<u32, int32_t> PipelineValues;

// Read from the simulator now.
PipelineValues pipelineValues();
// {"KEY": VALUE, ...}
nlohmann::json pipelineToJson(const PipelineValues& values);

}  // namespace sensord

#endif
