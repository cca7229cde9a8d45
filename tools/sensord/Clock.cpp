#include "Clock.h"

#include <stdio.h>

#include <chrono>

#include "HostHooks.h"
#include "MVDeviceTime.h"

namespace sensord {

namespace {

std::atomic<int> g_nWaitDivisor(1);

// Waits of the library, shortened by the speed. The sensor thread's waits
// end early on a stop request, so uinit never waits for a whole second.
void scaledWait(long long microseconds) { HostClock::sleepCallingThread(microseconds / g_nWaitDivisor.load()); }

}  // namespace

void Clock::useReal() {
    stop();
    m_nSpeed = 0;
    HostClock::reset();
}

void Clock::startVirtual(int hour, int minute, int speed) {
    stop();
    m_nSpeed = speed < 1 ? 1 : speed;
    g_nWaitDivisor.store(m_nSpeed);
    HostClock::setVirtualTime(hour, minute, 0);
    // Waits return at once and the observer does the (shortened) sleeping.
    HostClock::setWaitObserver(scaledWait);
    HostClock::setWaitMode(HostClock::WaitInstant);
    m_bStop = false;
    m_thread = std::thread(&Clock::run, this);
}

void Clock::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cond.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

// Moves the virtual clock on with real time times the speed, from the
// steady clock so that nothing drifts.
void Clock::run() {
    typedef std::chrono::steady_clock Steady;
    const Steady::time_point t0 = Steady::now();
    const long long v0 = HostClock::virtualMicroseconds();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop) {
        long long realUs = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count();
        long long target = v0 + realUs * m_nSpeed;
        HostClock::advanceVirtual(target - HostClock::virtualMicroseconds());
        m_cond.wait_for(lock, std::chrono::milliseconds(20));
    }
}

int Clock::secondsOfDay() const {
    MVDateTime t = MVDeviceTime::getCurrentTime();
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

std::string clockText(int secondsOfDay) {
    char text[16];
    snprintf(text, sizeof(text), "%02d:%02d:%02d", secondsOfDay / 3600 % 24, secondsOfDay / 60 % 60, secondsOfDay % 60);
    return text;
}

}  // namespace sensord
