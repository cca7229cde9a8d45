// The device clock: real local time, or a virtual clock that starts at a
// given time of day and runs at N times real time, so that a day of
// scheme switches can pass in minutes. On the virtual clock every wait of
// the library lasts 1/N of its span in real time.
#ifndef SENSORD_CLOCK_H
#define SENSORD_CLOCK_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace sensord {

class Clock {
public:
    Clock() = default;
    ~Clock() { stop(); }
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Real time: nothing to run.
    void useReal();
    // Virtual time from hour:minute at speed times real time.
    void startVirtual(int hour, int minute, int speed);
    void stop();

    bool isVirtual() const { return m_nSpeed > 0; }
    int speed() const { return m_nSpeed > 0 ? m_nSpeed : 1; }
    // The device's time of day, in seconds since midnight.
    int secondsOfDay() const;

private:
    void run();

    int m_nSpeed = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bStop = false;
};

// "HH:MM:SS" of seconds since midnight.
std::string clockText(int secondsOfDay);

}  // namespace sensord

#endif
