// The JSON forms of the device's state that the API returns.
#ifndef SENSORD_VIEWS_H
#define SENSORD_VIEWS_H

#include <nlohmann/json.hpp>

namespace sensord {

class Clock;
class Device;

// Scheme, mode, day/night, clock, every scheme's window, the night
// span, what is unsaved, the camera's version text.
nlohmann::json statusView(Device& device, const Clock& clock);

// Every parameter of the current scheme in the tools' shared form: key,
// names, tab, type, range or menu, default, value, stored value, flags.
nlohmann::json paramsView(Device& device);

// "HH:MM" of hour * 100 + minute.
std::string windowTime(int hhmm);

}  // namespace sensord

#endif
