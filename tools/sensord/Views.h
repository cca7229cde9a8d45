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

// Every parameter of the current scheme: key, name, tab, type, range or
// choices, default (the factory table's), value and flags ("unsaved":
// the scheme file holds another value; "out-of-range": the value does
// not fit the style).
nlohmann::json paramsView(Device& device);

// "HH:MM" of hour * 100 + minute.
std::string windowTime(int hhmm);

}  // namespace sensord

#endif
