// The lock of the host's calls: bounded only where the wait could be a
// cycle through a lock of the host's.
#include <time.h>

#include "SensorCallLock.h"
#include "SensorReport.h"

namespace {

// Naps of 1 ms: the camera's C++ runtime predates the condition
// variable's clock-based waits, and the mutex has no timed lock.
const long kNapsBeforeReport = SNS_NOTIFY_WAIT_REPORT_S * 1000L;

void nap() {
    struct timespec stNap = {0, 1000000L};
    nanosleep(&stNap, nullptr);
}

}  // namespace

SensorCallLock::SensorCallLock(MVMutex& objMutex)
    : m_objMutex(objMutex), m_bHeld(false), m_bHolderInModule(false), m_nVisits(0), m_nStuckVisit(0) {}

bool SensorCallLock::lock(const char* szFile, int nLine) {
    const std::thread::id idSelf = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    unsigned long nVisit = 0;
    long nNaps = 0;
    while (m_bHeld) {
        // Whatever else the holder does ends by itself: only its visits of
        // the module count.
        if (!m_bHolderInModule) {
            nNaps = 0;
        } else if (m_nVisits == m_nStuckVisit) {
            // A visit that has lasted the bound fails the next calls at
            // once, so that a thread holding L lets go of it soon.
            return false;
        } else if (nVisit != m_nVisits) {
            nVisit = m_nVisits;
            nNaps = 0;
        } else if (nNaps == kNapsBeforeReport) {
            m_nStuckVisit = m_nVisits;
            lock.unlock();
            SNS_ASSERT_TEXT(false, "notifyParam of the controller's holder returns",
                            "the call at %s:%d fails: the holder is in notifyParam for %d s (ISensorController.h, "
                            "Locking)\n",
                            szFile, nLine, SNS_NOTIFY_WAIT_REPORT_S);
            return false;
        }
        ++nNaps;
        lock.unlock();
        nap();
        lock.lock();
    }
    m_bHeld = true;
    m_idHolder = idSelf;
    m_bHolderInModule = false;
    lock.unlock();
    // Free whenever the flag is: only a holder of the flag locks it.
    m_objMutex.Lock(szFile, nLine);
    return true;
}

void SensorCallLock::unlock(const char* szFile, int nLine) {
    m_objMutex.Unlock(szFile, nLine);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHeld = false;
}

void SensorCallLock::enterModule() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bHeld || m_idHolder != std::this_thread::get_id()) return;
    m_bHolderInModule = true;
    ++m_nVisits;
}

void SensorCallLock::leaveModule() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bHeld && m_idHolder == std::this_thread::get_id()) m_bHolderInModule = false;
}
