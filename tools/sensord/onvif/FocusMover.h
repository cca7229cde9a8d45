// A continuous focus move: focus steps in one direction, one per period,
// until Stop, another move, or the end of travel (the position no longer
// changes or leaves the range).
#ifndef SENSORD_ONVIF_FOCUSMOVER_H
#define SENSORD_ONVIF_FOCUSMOVER_H

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Camera.h"

namespace onvif {

class FocusMover {
public:
    explicit FocusMover(Camera& camera, int periodMs = 100) : m_camera(camera), m_nPeriodMs(periodMs) {}
    ~FocusMover() { stop(); }
    FocusMover(const FocusMover&) = delete;
    FocusMover& operator=(const FocusMover&) = delete;

    void start(bool far, int min, int max);
    void stop();
    bool moving();

private:
    void run(bool far, int min, int max);
    void stopLocked();

    Camera& m_camera;
    int m_nPeriodMs;
    std::mutex m_control;  // one start or stop at a time: requests come from many threads
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_bStop = false;
    bool m_bMoving = false;
};

}  // namespace onvif

#endif
