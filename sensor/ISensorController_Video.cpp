// WDR, anti-shake and image-offset handlers: keys whose change the host's
// video module must hear of besides the image-algorithm library.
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
    notifyToVideo(KEY_WDR_CHANGE_STATE, 0);
    // The video module decides whether the mode change took.
    int nRet = notifyToVideo(p_nKey, nValue);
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

// Notifications kept by a switch of the pass, and those made while the
// kept ones are still on their way, queue; the others go out at once.
int ISensorController::notifyToVideo(int key, int value) {
    {
        std::lock_guard<std::mutex> lock(m_objNoteMutex);
        if (m_idNoteDeferrer == std::this_thread::get_id() || m_bDeliveringNotes || !m_dqPendingNotes.empty()) {
            m_dqPendingNotes.emplace_back(key, value);
            return SNS_SUCCESS;
        }
    }
    return deliverNote(key, value);
}

// The host may hand over its module while the sensor thread notifies: the
// pointer is read and written whole.
int ISensorController::deliverNote(int key, int value) {
    const VideoStreamModule* pVideo = __atomic_load_n(&m_pVideoStreamModule, __ATOMIC_ACQUIRE);
    if (pVideo == nullptr) return SNS_SUCCESS;
    return pVideo->notifyParam(key, value);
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
    if (m_bDeliveringNotes) return;
    m_bDeliveringNotes = true;
    while (!m_dqPendingNotes.empty()) {
        std::pair<int, int> stNote = m_dqPendingNotes.front();
        m_dqPendingNotes.pop_front();
        lock.unlock();
        int nRet = deliverNote(stNote.first, stNote.second);
        SNS_ASSERT(SNS_SUCCESS == nRet, "key(%d) value(%d) nRet(%d)\n", stNote.first, stNote.second, nRet);
        lock.lock();
    }
    m_bDeliveringNotes = false;
}

void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule) {
    __atomic_store_n(&m_pVideoStreamModule, p_pVideoStreamModule, __ATOMIC_RELEASE);
}

void ISensorController::setShowWDRFalg(bool bShow) { setshowWDRFalg(bShow); }
