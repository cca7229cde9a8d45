// The device's clock.
#ifndef PLATFORM_MVDEVICETIME_H
#define PLATFORM_MVDEVICETIME_H

#include <stdint.h>

struct MVDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t weekday;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

class MVDeviceTime {
public:
    // Local date and time (on a development machine, the virtual clock of
    // host/HostClock.h when set).
    static MVDateTime getCurrentTime();
};

#endif
