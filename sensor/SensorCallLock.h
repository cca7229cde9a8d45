// The lock of the host's calls into the controller (m_objMutex): a call
// that waits for it gives up when its holder stays inside the video
// module's notifyParam, where the holder may wait for a lock of the host's
// that the waiting thread holds.
#ifndef SENSOR_SENSORCALLLOCK_H
#define SENSOR_SENSORCALLLOCK_H

#include <mutex>
#include <thread>

#include "MVMutex.h"

// A holder that stays this long in one notifyParam makes the waiting calls
// give up (see Locking in ISensorController.h); a pass of the sensor
// thread inside notifyParam is waited for this long by uinit.
#define SNS_NOTIFY_WAIT_REPORT_S 5

class SensorCallLock {
public:
    explicit SensorCallLock(MVMutex& objMutex);
    SensorCallLock(const SensorCallLock&) = delete;
    SensorCallLock& operator=(const SensorCallLock&) = delete;

    // True once held (with the mutex locked). False, reported with the
    // calling place, when the holder has been inside one notifyParam for
    // SNS_NOTIFY_WAIT_REPORT_S seconds (at once, without a further report,
    // when that visit has already lasted so long); so also a call from
    // inside notifyParam on the holding thread.
    bool lock(const char* szFile, int nLine);
    void unlock(const char* szFile, int nLine);
    // The calling thread goes into the module and comes back; only the
    // holder's visits count.
    void enterModule();
    void leaveModule();

private:
    MVMutex& m_objMutex;
    std::mutex m_mutex;  // guards the members below
    bool m_bHeld;
    std::thread::id m_idHolder;
    bool m_bHolderInModule;
    unsigned long m_nVisits;      // of the holders, so a new visit starts the bound again
    unsigned long m_nStuckVisit;  // the last visit that lasted the bound (0: none)
};

// Takes the lock for one call; held() is false when it gave up.
class SensorCallGuard {
public:
    SensorCallGuard(SensorCallLock& objLock, const char* szFile, int nLine)
        : m_objLock(objLock), m_szFile(szFile), m_nLine(nLine), m_bHeld(objLock.lock(szFile, nLine)) {}
    ~SensorCallGuard() {
        if (m_bHeld) m_objLock.unlock(m_szFile, m_nLine);
    }
    SensorCallGuard(const SensorCallGuard&) = delete;
    SensorCallGuard& operator=(const SensorCallGuard&) = delete;
    bool held() const { return m_bHeld; }

private:
    SensorCallLock& m_objLock;
    const char* m_szFile;
    int m_nLine;
    bool m_bHeld;
};

#endif
