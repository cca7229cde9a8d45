// Device clock, waits, and their test hooks.
#include "HostClock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "GThread.h"
#include "MVDeviceTime.h"
#include "MaroviTime.h"

namespace {

const long long kUsPerSecond = 1000000LL;
const long long kUsPerDay = 86400LL * kUsPerSecond;

// Each value is atomic by itself, so threads can read and set them without a lock; the observer
// below is a std::function and needs g_observerMutex instead.
std::atomic<bool> g_bVirtual(false);
std::atomic<long long> g_llVirtualUs(0);
std::atomic<int> g_nWaitMode(HostClock::WaitReal);

std::mutex g_observerMutex;
// Never destroyed: a thread may still wait while the process exits.
std::function<void(long long)>& g_observer = *new std::function<void(long long)>;

// struct tm counts years from 1900 and months from 0, so tm_year 126 with tm_mon 0 becomes year
// 2026, month 1. The weekday is passed on as it is, 0 for Sunday.
MVDateTime fromTm(const struct tm& t) {
    MVDateTime d;
    d.year = static_cast<uint16_t>(t.tm_year + 1900);
    d.month = static_cast<uint16_t>(t.tm_mon + 1);
    d.day = static_cast<uint16_t>(t.tm_mday);
    d.weekday = static_cast<uint16_t>(t.tm_wday);
    d.hour = static_cast<uint16_t>(t.tm_hour);
    d.minute = static_cast<uint16_t>(t.tm_min);
    d.second = static_cast<uint16_t>(t.tm_sec);
    return d;
}

// Day 0 of the virtual clock: Thursday 2026-01-01.
const time_t kVirtualEpoch = 1767225600;

}  // namespace

namespace HostClock {

void useRealClock() { g_bVirtual.store(false); }

void setVirtualTime(int hour, int minute, int second) {
    // The cast comes first so that the whole sum is done in 64 bits. Hour 25 gives 90000 seconds,
    // which getCurrentTime shows as 01:00:00 on day 1.
    long long us = ((static_cast<long long>(hour) * 60 + minute) * 60 + second) * kUsPerSecond;
    // The time is stored before the flag, so a thread that sees the clock turn virtual finds the
    // new time already in place.
    g_llVirtualUs.store(us);
    g_bVirtual.store(true);
}

void advanceVirtual(long long microseconds) { g_llVirtualUs.fetch_add(microseconds); }

bool isVirtual() { return g_bVirtual.load(); }

long long virtualMicroseconds() { return g_llVirtualUs.load(); }

void setWaitMode(WaitMode mode) { g_nWaitMode.store(mode); }

WaitMode waitMode() { return static_cast<WaitMode>(g_nWaitMode.load()); }

void setWaitObserver(std::function<void(long long microseconds)> observer) {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    g_observer = std::move(observer);
}

void reset() {
    useRealClock();
    g_llVirtualUs.store(0);
    setWaitMode(WaitReal);
    // A null observer becomes an empty std::function, which wait skips.
    setWaitObserver(nullptr);
}

}  // namespace HostClock

MVDateTime MVDeviceTime::getCurrentTime() {
    struct tm t = {};
    if (g_bVirtual.load()) {
        long long us = g_llVirtualUs.load();
        long long days = us / kUsPerDay;
        long long rest = us % kUsPerDay;
        // Division rounds toward zero, so a time before day 0 leaves a negative rest. For -1
        // second, days 0 and rest -1000000 become days -1 and rest 86399000000, that is 23:59:59
        // on 2025-12-31.
        if (rest < 0) {
            rest += kUsPerDay;
            --days;
        }
        time_t when = kVirtualEpoch + static_cast<time_t>(days * 86400 + rest / kUsPerSecond);
        // UTC conversion gives back the hour that was set, whatever the time zone of the machine.
        gmtime_r(&when, &t);
    } else {
        time_t now = time(nullptr);
        localtime_r(&now, &t);
    }
    return fromTm(t);
}

MaroviTime::MaroviTime(long seconds, long microseconds)
    : m_nSeconds(seconds), m_nMicroseconds(microseconds) {}

long long MaroviTime::totalMicroseconds() const {
    return static_cast<long long>(m_nSeconds) * kUsPerSecond + m_nMicroseconds;
}

void MaroviTime::wait(const MaroviTime& span) {
    long long us = span.totalMicroseconds();
    {
        std::function<void(long long)> observer;
        {
            std::lock_guard<std::mutex> lock(g_observerMutex);
            // The observer is copied under the lock and called after it is released, so it may
            // itself call setWaitObserver or wait without deadlocking.
            observer = g_observer;
        }
        if (observer) observer(us);
    }
    switch (HostClock::waitMode()) {
    case HostClock::WaitInstant:
        std::this_thread::yield();
        return;
    case HostClock::WaitAdvanceVirtual:
        // A zero or negative span must not turn the virtual clock back.
        if (us > 0) HostClock::advanceVirtual(us);
        std::this_thread::yield();
        return;
    case HostClock::WaitReal:
        break;
    }
    HostClock::sleepCallingThread(us);
}

void HostClock::sleepCallingThread(long long microseconds) {
    if (microseconds <= 0) return;
    // GThread::sleepFor waits on the condition that stop() signals; with a plain sleep, stop()
    // would block in its join until the span had passed.
    GThread* self = GThread::current();
    if (self != nullptr)
        self->sleepFor(microseconds);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
