// Test and tool hooks of the host clock and waits (development machines
// only; the device has no such hooks).
#ifndef PLATFORM_HOSTCLOCK_H
#define PLATFORM_HOSTCLOCK_H

#include <functional>

namespace HostClock {

enum WaitMode {
    WaitReal,            // MaroviTime::wait sleeps (the default)
    WaitInstant,         // waits return at once
    WaitAdvanceVirtual,  // waits return at once and advance the virtual clock
};

// Real local time (the default) or a virtual clock starting at the time of
// day given (seconds since midnight may exceed one day; it wraps).
void useRealClock();
void setVirtualTime(int hour, int minute, int second = 0);
void advanceVirtual(long long microseconds);
bool isVirtual();
long long virtualMicroseconds();  // since midnight of day 0

void setWaitMode(WaitMode mode);
WaitMode waitMode();

// Called with the span of every MaroviTime::wait, before the wait.
void setWaitObserver(std::function<void(long long microseconds)> observer);

// Back to real time, real waits, no observer.
void reset();

}  // namespace HostClock

#endif
