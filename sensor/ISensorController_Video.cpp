// WDR, anti-shake and image-offset handlers: keys whose change the host's
// video module must hear of besides the image-algorithm library.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "ISensorController.h"
#include "SensorReport.h"

// Read by whichever thread applies parameters, written by the host at any
// time; a change is seen by the next WDR application.
SNS_API std::atomic<bool> g_bShowWDRFalg(true);

SNS_API bool getshowWDRFalg() { return g_bShowWDRFalg.load(std::memory_order_relaxed); }

SNS_API void setshowWDRFalg(bool bShow) { g_bShowWDRFalg.store(bShow, std::memory_order_relaxed); }

int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (!getshowWDRFalg()) {
        // WDR is not offered at this frame rate: hold the mode at 0.
        *static_cast<int32_t*>(p_pVal) = 0;
        return SNS_SUCCESS;
    }
    int32_t nValue = *static_cast<int32_t*>(p_pVal);
    int nRet = SNS_SUCCESS;
    if (m_stWdrAnnounced.bValid && m_stWdrAnnounced.nValue == nValue) {
        // The pass told the module before it took the table lock.
        m_stWdrAnnounced.bValid = false;
        nRet = m_stWdrAnnounced.nResult;
    } else {
        notifyToVideo(KEY_WDR_CHANGE_STATE, 0);
        // The video module decides whether the mode change took.
        nRet = notifyToVideo(p_nKey, nValue);
    }
    SNS_ASSERT(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal));
    // Always close the change, whatever the library said.
    notifyToVideo(KEY_WDR_CHANGE_STATE, 1);
    return nRet;
}

int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal));
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    int32_t nValue = *static_cast<int32_t*>(p_pVal);
    SNS_ASSERT(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal));
    return notifyToVideo(p_nKey, nValue);
}

// A switch of the pass keeps its notifications until it has released the
// table lock. Any other call is answered by the module itself, after what
// the pass already has on its way, so that the module hears the changes in
// the order they were made.
int ISensorController::notifyToVideo(int key, int value) {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    if (m_idNoteDeferrer == std::this_thread::get_id()) {
        m_dqPendingNotes.emplace_back(key, value);
        return SNS_SUCCESS;
    }
    waitForNotifier(lock, true, "notifyToVideo");
    m_bNotifying = true;
    m_idNotifier = std::this_thread::get_id();
    lock.unlock();
    int nRet = deliverNote(key, value);
    lock.lock();
    m_bNotifying = false;
    m_idNotifier = std::thread::id();
    ++m_nOtherNotes;
    return nRet;
}

// The host may hand over its module while the sensor thread notifies: the
// pointer is read and written whole.
int ISensorController::deliverNote(int key, int value) {
    const VideoStreamModule* pVideo = __atomic_load_n(&m_pVideoStreamModule, __ATOMIC_ACQUIRE);
    if (pVideo == nullptr) return SNS_SUCCESS;
    return pVideo->notifyParam(key, value);
}

// A thread in notifyParam that does not come back is waiting for a lock
// of the host's that the waiting thread holds (see Locking): reported,
// and in a debug build the process ends there instead of hanging. The
// wait polls: the camera's C++ runtime predates the condition variable's
// clock-based waits, and such waits are short and rare.
void ISensorController::waitForNotifier(std::unique_lock<std::mutex>& lock, bool bQueueToo, const char* szWaiter) {
    const std::thread::id idSelf = std::this_thread::get_id();
    auto busy = [&] { return (m_bNotifying && m_idNotifier != idSelf) || (bQueueToo && !m_dqPendingNotes.empty()); };
    const long kYields = 100;
    const long kNapsBeforeReport = SNS_NOTIFY_WAIT_REPORT_S * 1000L;  // naps of 1 ms
    for (long nTurn = 0; busy(); ++nTurn) {
        if (nTurn == kYields + kNapsBeforeReport) {
            SNS_ASSERT_TEXT(false, "notifyParam returns while another thread waits for it",
                            "%s has waited %d s for VideoStreamModule::notifyParam on another thread: the calling "
                            "thread holds a lock the module takes there, and must not call this method "
                            "(ISensorController.h, Locking)\n",
                            szWaiter, SNS_NOTIFY_WAIT_REPORT_S);
#ifndef NDEBUG
            fflush(stdout);
            abort();
#endif
        }
        lock.unlock();
        if (nTurn < kYields) {
            sched_yield();
        } else {
            struct timespec stNap = {0, 1000000L};
            nanosleep(&stNap, nullptr);
        }
        lock.lock();
    }
}

void ISensorController::waitForSensorNotification(const char* szWaiter) {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    waitForNotifier(lock, false, szWaiter);
}

int ISensorController::announceWdrChange(int32_t nValue, unsigned long& nOtherNotes) {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    waitForNotifier(lock, true, "sensorThread");
    m_bNotifying = true;
    m_idNotifier = std::this_thread::get_id();
    lock.unlock();
    deliverNote(KEY_WDR_CHANGE_STATE, 0);
    int nRet = deliverNote(KEY_WDR_MODE, nValue);
    lock.lock();
    m_bNotifying = false;
    m_idNotifier = std::thread::id();
    nOtherNotes = m_nOtherNotes;
    return nRet;
}

unsigned long ISensorController::otherNotes() {
    std::lock_guard<std::mutex> lock(m_objNoteMutex);
    return m_nOtherNotes;
}

void ISensorController::beginNoteDeferral() {
    std::lock_guard<std::mutex> lock(m_objNoteMutex);
    m_idNoteDeferrer = std::this_thread::get_id();
}

// Called with no controller lock held: the module may wait here for a lock
// of the host's while a host thread holding it calls the controller.
void ISensorController::deliverDeferredNotes() {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    m_idNoteDeferrer = std::thread::id();
    if (m_dqPendingNotes.empty()) return;
    waitForNotifier(lock, false, "sensorThread");
    m_bNotifying = true;
    m_idNotifier = std::this_thread::get_id();
    while (!m_dqPendingNotes.empty()) {
        std::pair<int, int> stNote = m_dqPendingNotes.front();
        m_dqPendingNotes.pop_front();
        lock.unlock();
        int nRet = deliverNote(stNote.first, stNote.second);
        SNS_ASSERT(SNS_SUCCESS == nRet, "key(%d) value(%d) nRet(%d)\n", stNote.first, stNote.second, nRet);
        lock.lock();
    }
    m_bNotifying = false;
    m_idNotifier = std::thread::id();
}

void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule) {
    __atomic_store_n(&m_pVideoStreamModule, p_pVideoStreamModule, __ATOMIC_RELEASE);
}

void ISensorController::setShowWDRFalg(bool bShow) { setshowWDRFalg(bShow); }
