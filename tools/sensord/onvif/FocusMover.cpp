/*
 * Steps the lens from a worker thread so that a request can return while the focus moves. start()
 * and stop() take m_control first and then m_mutex, which guards the two flags shared with run().
 */
#include "FocusMover.h"

#include <chrono>

namespace onvif {

void FocusMover::start(bool far, int min, int max) {
    std::lock_guard<std::mutex> control(m_control);
    // Joins the previous worker first; assigning to a joinable std::thread would terminate the
    // program.
    stopLocked();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = false;
    m_bMoving = true;
    m_thread = std::thread([this, far, min, max] { run(far, min, max); });
}

void FocusMover::stop() {
    std::lock_guard<std::mutex> control(m_control);
    stopLocked();
}

void FocusMover::stopLocked() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    // m_mutex must be free here, as run() needs it to finish.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bMoving = false;
}

bool FocusMover::moving() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bMoving;
}

void FocusMover::run(bool far, int min, int max) {
    int last = 0;
    bool known = m_camera.focusPosition(last);
    for (;;) {
        if (!m_camera.focusStep(far)) break;
        int now = 0;
        // With a range of 0 to 100, reaching 100 ends the move.
        if (!m_camera.focusPosition(now)) break;
        // The end of travel: the lens stopped or reached a limit.
        if ((known && now == last) || now <= min || now >= max) break;
        last = now;
        known = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits one period, but stop() wakes it at once.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(m_nPeriodMs), [this] { return m_bStop; })) return;
    }
    m_camera.changed();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bMoving = false;
}

}  // namespace onvif
