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
// table lock. Any other call is answered by the module itself, at once.
int ISensorController::notifyToVideo(int key, int value) {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    unsigned long long nSeq = makeNote(key, value);
    if (m_idNoteDeferrer == std::this_thread::get_id()) {
        m_dqPendingNotes.push_back(PendingNote{key, value, nSeq});
        return SNS_SUCCESS;
    }
    // Counted as it begins, so that a pass whose announcement it may
    // overtake sees it.
    ++m_nOtherNotes;
    bool bGone = false;
    return deliverMade(lock, key, value, nSeq, bGone);
}

unsigned long long ISensorController::makeNote(int key, int value) {
    NoteState& stNote = m_mapNotes[key];
    stNote.nMade = ++m_nNoteSeq;
    stNote.nValue = value;
    return stNote.nMade;
}

int ISensorController::deliverMade(std::unique_lock<std::mutex>& lock, int key, int value, unsigned long long nSeq,
                                   bool& bGone) {
    // Notifications begin in the order they were made: a key's newest
    // begun one is its newest made one at that moment.
    m_mapNotes[key].nStarted = nSeq;
    lock.unlock();
    int nRet = callModule(key, value, bGone);
    if (bGone) return nRet;
    lock.lock();
    for (;;) {
        const NoteState& stNote = m_mapNotes[key];
        // A newer one went in while this one was in the module, and none
        // newer still is on its way: this one may have come last.
        if (stNote.nStarted <= nSeq || stNote.nMade != stNote.nStarted) return nRet;
        nSeq = stNote.nMade;
        int nNewest = stNote.nValue;
        lock.unlock();
        callModule(key, nNewest, bGone);
        if (bGone) return nRet;
        lock.lock();
    }
}

// The host may hand over its module while the sensor thread notifies: the
// pointer is read and written whole.
int ISensorController::callModule(int key, int value, bool& bGone) {
    const VideoStreamModule* pVideo = __atomic_load_n(&m_pVideoStreamModule, __ATOMIC_ACQUIRE);
    if (pVideo == nullptr) return SNS_SUCCESS;
    if (!onSensorThread()) {
        m_objCallLock.enterModule();
        int nRet = pVideo->notifyParam(key, value);
        m_objCallLock.leaveModule();
        return nRet;
    }
    return notifyFromSensorThread(m_pPassToken, pVideo, key, value, bGone);
}

int ISensorController::announceWdrChange(int32_t nValue, unsigned long& nOtherNotes, bool& bGone) {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    nOtherNotes = m_nOtherNotes;
    deliverMade(lock, KEY_WDR_CHANGE_STATE, 0, makeNote(KEY_WDR_CHANGE_STATE, 0), bGone);
    if (bGone) return SNS_SUCCESS;
    return deliverMade(lock, KEY_WDR_MODE, nValue, makeNote(KEY_WDR_MODE, nValue), bGone);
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
bool ISensorController::deliverDeferredNotes() {
    std::unique_lock<std::mutex> lock(m_objNoteMutex);
    m_idNoteDeferrer = std::thread::id();
    while (!m_dqPendingNotes.empty()) {
        PendingNote stNote = m_dqPendingNotes.front();
        m_dqPendingNotes.pop_front();
        // Overtaken: the newer one reaches the module from its own call.
        if (m_mapNotes[stNote.key].nMade != stNote.nSeq) continue;
        bool bGone = false;
        int nRet = deliverMade(lock, stNote.key, stNote.value, stNote.nSeq, bGone);
        if (bGone) return false;
        SNS_ASSERT(SNS_SUCCESS == nRet, "key(%d) value(%d) nRet(%d)\n", stNote.key, stNote.value, nRet);
    }
    return true;
}

void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule) {
    __atomic_store_n(&m_pVideoStreamModule, p_pVideoStreamModule, __ATOMIC_RELEASE);
}

void ISensorController::setShowWDRFalg(bool bShow) { setshowWDRFalg(bShow); }
