/*
 * Moves the lens in small steps on a worker thread, so that a request returns while the focus is
 * still travelling. A start first ends and joins the previous move, then hands speed and range to
 * the new thread. The thread works out from elapsed time how many steps are due and waits a period
 * between batches. One mutex orders starts and stops, the other guards the two flags that the
 * worker shares with callers.
 */
#include "FocusMover.h"

#include <math.h>

#include <chrono>

namespace onvif {

namespace {

long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FocusMover::FocusMover(Camera& camera, int periodMs, Clock clock)
    : m_camera(camera), m_nPeriodMs(periodMs), m_clock(std::move(clock)) {
    if (!m_clock.nowMs) m_clock.nowMs = steadyMs;
}

void FocusMover::start(double speed, int min, int max) {
    std::lock_guard<std::mutex> control(m_control);
    // The old thread has to be joined first: assigning to a std::thread that is still joinable
    // ends the process.
    stopLocked();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = false;
    m_bMoving = true;
    m_thread = std::thread([this, speed, min, max] { run(speed, min, max); });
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
    // Joined without m_mutex held, because the worker takes that mutex to read m_bStop and to
    // clear m_bMoving; holding it here would deadlock.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bMoving = false;
}

bool FocusMover::moving() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bMoving;
}

bool FocusMover::waitStopped() {
    if (m_clock.pause) {
        // The predicate locks m_mutex itself, so the mutex must not be held while pause runs.
        auto stopping = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_bStop;
        };
        m_clock.pause(m_nPeriodMs, stopping);
        return stopping();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(m_nPeriodMs), [this] { return m_bStop; });
}

void FocusMover::run(double speed, int min, int max) {
    bool far = speed > 0;
    int last = 0;
    bool known = false;
    // With the starting position known, a lens already at its end is noticed on the first step;
    // when it cannot be read, that comparison is skipped once.
    m_camera.asChange(false, [&] { known = m_camera.focusPosition(last); });
    long long started = m_clock.nowMs();
    // The library's own focus steps, as many as are due at this speed: one
    // a period at speed 1, the first at once. In millionths, so that the
    // count is exact.
    long long perMillion = llround(fabs(speed) * 1e6), done = 0;
    for (;;) {
        // At speed 0.5 with a 100 ms period, 200 ms gives 1 + 500000 * 200 / 100000000 = 2 steps.
        // Counting from the start makes up for late wake-ups.
        long long due = 1 + perMillion * (m_clock.nowMs() - started) / (1000000LL * m_nPeriodMs);
        for (; done < due; ++done) {
            int now = 0;
            bool stepped = false;
            m_camera.asChange(false, [&] { stepped = m_camera.focusStep(far) && m_camera.focusPosition(now); });
            // The end of travel: the lens stopped or reached a limit.
            if (!stepped || (known && now == last) || now <= min || now >= max) {
                m_camera.changed();
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bMoving = false;
                return;
            }
            last = now;
            known = true;
        }
        if (waitStopped()) return;
    }
}

}  // namespace onvif
