// A day of scheme windows at a glance: which half hours each window
// covers, which scheme wins each of them (the lowest enabled scheme whose
// window holds the time, as the sensor thread chooses) and which hours
// fall back to scheme 0; windows that never win are flagged.
#ifndef SENSORCTL_SCHEDULE_H
#define SENSORCTL_SCHEDULE_H

#include <string>
#include <vector>

#include "Operations.h"
#include "SharedNames.h"

namespace sensorctl {

typedef sensorops::Window SchemeWindow;

// The scheme a minute of the day (0 to 1439) selects, -1 when no window
// holds it.
int winnerAt(const std::vector<SchemeWindow>& windows, int minuteOfDay);

// The picture: a scale, one bar per scheme with its remark, the winners and
// a legend; lines without a line break.
std::vector<std::string> schedulePicture(const std::vector<SchemeWindow>& windows);

// Half hours of a day, one character each in a bar.
const int kCells = 48;
const int kMinutesPerCell = 30;

// The title padded to where the bars begin.
std::string barHead(const std::string& title);

// The scale above the bars: "00    03 ... 24", hours counted from startHour.
std::string scaleLine(const std::string& title, int startHour = 0);

}  // namespace sensorctl

#endif
