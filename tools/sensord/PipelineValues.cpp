#include "PipelineValues.h"

#include <string>

#include "iasim.h"

namespace sensord {

namespace {

// The keys whose command is the key itself and whose value the library
// keeps as sent.
const u32 kPipelineKeys[] = {KEY_EXPOSE_MODE, KEY_BRIGHTNESS, KEY_CONTRAST, KEY_SATURATION,
                             KEY_SHARPNESS,   KEY_MIRROR,     KEY_DN_MODE,  KEY_WDR_MODE};

}  // namespace

PipelineValues pipelineValues() {
    PipelineValues values;
    for (u32 key : kPipelineKeys) values[key] = iasim::value(key);
    return values;
}

nlohmann::json pipelineToJson(const PipelineValues& values) {
    nlohmann::json body = nlohmann::json::object();
    for (const auto& kv : values) body[std::to_string(kv.first)] = kv.second;
    return body;
}

}  // namespace sensord
