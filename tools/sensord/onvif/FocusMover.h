// A continuous focus move: focus steps in one direction at a rate
// proportional to the speed asked for (one a period at speed 1), until
// Stop, another move, or the end of travel (the position no longer changes
// or leaves the range). Each step is one change of the camera.
#ifndef SENSORD_ONVIF_FOCUSMOVER_H
#define SENSORD_ONVIF_FOCUSMOVER_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Camera.h"

namespace onvif {

class FocusMover {
public:
    // The time and the wait between positions; by default the steady
    // clock and a real wait. A test's pause returns when its clock has
    // moved on, or once stopping() says the move is being stopped.
    struct Clock {
        std::function<long long()> nowMs;
        std::function<void(int ms, const std::function<bool()>& stopping)> pause;
    };
    explicit FocusMover(Camera& camera, int periodMs = 100, Clock clock = Clock());
    ~FocusMover() { stop(); }
    FocusMover(const FocusMover&) = delete;
    FocusMover& operator=(const FocusMover&) = delete;

    // speed: -1 to 1, not 0 (negative: near).
    void start(double speed, int min, int max);
    void stop();
    bool moving();

private:
    void run(double speed, int min, int max);
    void stopLocked();
    // Waits one period; true when stopped meanwhile.
    bool waitStopped();

    Camera& m_camera;
    int m_nPeriodMs;
    Clock m_clock;
    std::mutex m_control;  // one start or stop at a time: requests come from many threads
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_bStop = false;
    bool m_bMoving = false;
};

}  // namespace onvif

#endif
