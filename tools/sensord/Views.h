// The JSON forms of the device's state that the API returns.
#ifndef SENSORD_VIEWS_H
#define SENSORD_VIEWS_H

#include <nlohmann/json.hpp>

#include "Operations.h"

namespace sensord {

class Clock;
class Device;

// The status as the operations give it, with what the daemon adds: the
// day/night state, its clock, the night span, what is unsaved, the device
// type.
nlohmann::json statusView(Device& device, const Clock& clock, const sensorops::Status& status);

}  // namespace sensord

#endif
