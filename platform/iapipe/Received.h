// The values of the simulated image-algorithm library that drive the
// simulated image pipeline, as the library holds them: a value that never
// reached the library never shows in a picture.
#ifndef PLATFORM_IAPIPE_RECEIVED_H
#define PLATFORM_IAPIPE_RECEIVED_H

#include <stdint.h>

namespace iapipe {

// One field per command the pipeline reads; the defaults are those of a
// freshly booted library.
struct Received {
    int32_t brightness = 50, contrast = 50, saturation = 50, sharpness = 50;
    int32_t exposeMode = 0;                  // 0 auto, 1 shutter, 2 gain, 3 iris priority, 4 manual
    int32_t maxShutter = 6, fixShutter = 6;  // indexes of the shutter table (0 is 1 s)
    int32_t maxGain = 50, fixGain = 20;      // 0..100, 0 to 36 dB
    int32_t irisSwitch = 0, irisPosition = 50;
    int32_t wbMode = 0;  // 0 auto, 1 indoor, 2 outdoor, 3 manual, 4 sodium lamp, 5 locked
    int32_t redGain = 128, blueGain = 128;
    int32_t dayNightMode = 0, dayNightState = 0;  // mode 0 auto, 1 day, 2 night, 3 schedule
    int32_t irSwitch = 1, irMode = 0;
    int32_t irAutoNear = 50, irManualNear = 50, irAutoMedium = 50, irManualMedium = 50;
    int32_t irAutoFar = 50, irManualFar = 50;
    int32_t nr2dSwitch = 1, nr2dMode = 0, nr2dAuto = 50, nr2dManual = 50;
    int32_t nr3dSwitch = 1, nr3dMode = 0, nr3dAuto = 50, nr3dManual = 50;
    int32_t wdrMode = 0, wdrStrength = 50;  // mode 0 off, 1 on, 2 auto
    int32_t hlcSwitch = 0, hlcStrength = 50;
    int32_t blcSwitch = 0, blcStrength = 50;
    int32_t blcArea = 0;  // 0 centre, 1 upper, 2 lower, 3 left, 4 right
    int32_t antiShakeSwitch = 0, antiShakeStrength = 50;
    int32_t defogSwitch = 0, defogStrength = 50;
    int32_t mirror = 0;  // 1 horizontal, 2 vertical, 3 both
    int32_t zoomPosition = 16384, digitalZoom = 0, focusPosition = 5000;
    int32_t focusMode = 0;               // 0 auto, 1 manual, 2 one-shot
    int32_t offsetH = 50, offsetV = 50;  // 0..100, 50 centred
    int32_t gamma = 1;                   // 0 linear, 1 standard, 2 high contrast, 3 bright
    int32_t freeze = 0;

    // Night: forced by the mode, or the library's day/night state in the
    // automatic and scheduled modes.
    bool night() const { return dayNightMode == 2 || (dayNightMode != 1 && dayNightState == 1); }
    bool operator==(const Received& o) const;
    bool operator!=(const Received& o) const { return !(*this == o); }
};

// One row of the table of what drives the pipeline: the command, the name
// the simulator's journal gives it, the stage it drives, and its field.
struct ReceivedKey {
    uint32_t cmd;
    const char* name;
    const char* stage;
    int32_t Received::*field;
};
extern const ReceivedKey kReceivedKeys[];
extern const int kReceivedKeyCount;

// What the simulated library holds now.
Received receivedNow();

}  // namespace iapipe

#endif
