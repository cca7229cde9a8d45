// WDR, anti-shake and image-offset handlers: keys whose change the host's
// video module must hear of besides the image-algorithm library.

#include "ISensorController.h"
#include "SensorPass.h"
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
    std::unique_lock<std::mutex> lock(m_pNotes->m_mutex);
    unsigned long long nSeq = m_pNotes->make(key, value);
    if (m_idNoteDeferrer == std::this_thread::get_id()) {
        NoteQueue& stQueue = m_stPendingNotes;
        // Room for every key a table notifies.
        if (stQueue.nCount < sizeof(stQueue.aNotes) / sizeof(stQueue.aNotes[0])) {
            stQueue.aNotes[stQueue.nCount++] = PendingNote{key, value, nSeq};
        }
        return SNS_SUCCESS;
    }
    // Counted as it begins, so that a pass whose announcement it may
    // overtake sees it.
    ++m_nOtherNotes;
    ModuleCall objCall = moduleCall();
    return deliverNote(*m_pNotes, lock, objCall, key, value, nSeq);
}

// The host may hand over its module while the sensor thread notifies: the
// pointer is read and written whole.
ISensorController::ModuleCall ISensorController::moduleCall() {
    ModuleCall objCall = {__atomic_load_n(&m_pVideoStreamModule, __ATOMIC_ACQUIRE), nullptr, &m_objCallLock, false};
    if (onSensorThread()) objCall.pPass = m_pPassToken;
    return objCall;
}

int ISensorController::deliverNote(NoteBook& objNotes, std::unique_lock<std::mutex>& lock, ModuleCall& objCall, int key,
                                   int value, unsigned long long nSeq) {
    NoteState* pNote = nSeq != 0 ? objNotes.state(key) : nullptr;
    // Notifications begin in the order they were made: a key's newest
    // begun one is its newest made one at that moment.
    if (pNote != nullptr) pNote->nStarted = nSeq;
    lock.unlock();
    int nRet = objCall.call(key, value);
    lock.lock();
    // A newer one went in while this one was in the module, and none newer
    // still is on its way: this one may have come last.
    while (pNote != nullptr && pNote->nStarted > nSeq && pNote->nMade == pNote->nStarted) {
        nSeq = pNote->nMade;
        int nNewest = pNote->nValue;
        lock.unlock();
        objCall.call(key, nNewest);
        lock.lock();
    }
    return nRet;
}

int ISensorController::announceWdrChange(int32_t nValue, unsigned long& nOtherNotes, bool& bGone) {
    std::unique_lock<std::mutex> lock(m_pNotes->m_mutex);
    nOtherNotes = m_nOtherNotes;
    ModuleCall objCall = moduleCall();
    NoteBook& objNotes = *m_pNotes;
    int nRet = deliverNote(objNotes, lock, objCall, KEY_WDR_CHANGE_STATE, 0, objNotes.make(KEY_WDR_CHANGE_STATE, 0));
    if (!objCall.bGone) {
        nRet = deliverNote(objNotes, lock, objCall, KEY_WDR_MODE, nValue, objNotes.make(KEY_WDR_MODE, nValue));
    }
    bGone = objCall.bGone;
    return nRet;
}

unsigned long ISensorController::otherNotes() {
    std::lock_guard<std::mutex> lock(m_pNotes->m_mutex);
    return m_nOtherNotes;
}

void ISensorController::beginNoteDeferral() {
    std::lock_guard<std::mutex> lock(m_pNotes->m_mutex);
    m_idNoteDeferrer = std::this_thread::get_id();
}

// Called with no controller lock held: the module may wait here for a lock
// of the host's while a host thread holding it calls the controller.
bool ISensorController::deliverDeferredNotes() {
    NoteBook& objNotes = *m_pNotes;
    std::unique_lock<std::mutex> lock(objNotes.m_mutex);
    m_idNoteDeferrer = std::thread::id();
    ModuleCall objCall = moduleCall();
    NoteQueue& stQueue = m_stPendingNotes;
    while (stQueue.nHead < stQueue.nCount) {
        PendingNote stNote = stQueue.aNotes[stQueue.nHead++];
        // Overtaken: the newer one reaches the module from its own call.
        if (!objNotes.newest(stNote.key, stNote.nSeq)) continue;
        int nRet = deliverNote(objNotes, lock, objCall, stNote.key, stNote.value, stNote.nSeq);
        // Given up: the rest goes out from the given-up thread.
        if (objCall.bGone) return false;
        SNS_ASSERT(SNS_SUCCESS == nRet, "key(%d) value(%d) nRet(%d)\n", stNote.key, stNote.value, nRet);
    }
    stQueue.nHead = stQueue.nCount = 0;
    return true;
}

void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule) {
    __atomic_store_n(&m_pVideoStreamModule, p_pVideoStreamModule, __ATOMIC_RELEASE);
}

void ISensorController::setShowWDRFalg(bool bShow) { setshowWDRFalg(bShow); }
