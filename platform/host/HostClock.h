// Test and tool hooks of the host clock and waits (development machines
// only; the device has no such hooks).
#ifndef PLATFORM_HOSTCLOCK_H
#define PLATFORM_HOSTCLOCK_H

#include <functional>

namespace HostClock {

enum WaitMode {
    WaitReal,            // MaroviTime::wait sleeps (the default)
    WaitInstant,         // waits yield the processor and return at once
    WaitAdvanceVirtual,  // waits advance the virtual clock, yield and return
};

// Real local time (the default) or a virtual clock starting at the time of
// day given (seconds since midnight may exceed one day; it wraps). The
// virtual clock's day 0 is Thursday 2026-01-01; advancing past midnight
// moves on to the next date.
void useRealClock();
void setVirtualTime(int hour, int minute, int second = 0);
void advanceVirtual(long long microseconds);
bool isVirtual();
long long virtualMicroseconds();  // since midnight of day 0

void setWaitMode(WaitMode mode);
WaitMode waitMode();

// Called with the span of every MaroviTime::wait, before the wait, on the
// waiting thread (null removes it).
void setWaitObserver(std::function<void(long long microseconds)> observer);

// Sleeps the calling thread for that long; a GThread's sleep ends early on
// its stop request, as the real MaroviTime::wait does.
void sleepCallingThread(long long microseconds);

// Back to real time, real waits, no observer; all of HostClock is safe to
// use from several threads at once.
void reset();

}  // namespace HostClock

#endif
