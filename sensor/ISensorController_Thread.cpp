// The sensor thread's object, and how uinit, resetParameters and the
// destructor let go of a thread that stays inside the video module.
#include <time.h>

#include <mutex>

#include "ISensorController.h"
#include "MaroviTime.h"
#include "SensorPass.h"
#include "SensorReport.h"

namespace {

const long kNapsBeforeReport = SNS_NOTIFY_WAIT_REPORT_S * 1000L;  // naps of 1 ms

void nap() {
    struct timespec stNap = {0, 1000000L};
    nanosleep(&stNap, nullptr);
}

// Guards the list of given-up threads (constant-initialised, never
// destroyed in effect: its destructor does nothing).
std::mutex g_objGivenUpMutex;

}  // namespace

ISensorController::~ISensorController() {
    if (m_pSensorThread != nullptr) {
        // A pass still waiting ends without a switch, as under uinit.
        m_nFlags.fetch_or(uinit_flag);
        // A thread that stays in notifyParam is let go, with its object.
        if (releaseSensorThread("~ISensorController")) m_pSensorThread->stop();
        delete m_pSensorThread;
        delete m_pPassToken;
    }
    if (m_pNotes->release()) delete m_pNotes;
}

void ISensorController::newSensorThread() {
    PassToken* pToken = new PassToken;
    pToken->pController = this;
    m_pSensorThread = new GThread([pToken]() { return runSensorThread(pToken); }, "SensorThread", GThread::emptyFun,
                                  GThread::emptyFun);
    pToken->pThread = m_pSensorThread;
    m_pPassToken = pToken;
}

// Static: a given-up thread may run it after the controller is gone.
int ISensorController::runSensorThread(PassToken* pToken) {
    {
        std::lock_guard<std::mutex> lock(pToken->m_mutex);
        pToken->idThread = std::this_thread::get_id();
        // Given up (after a stop that could not end the loop): nothing more.
        if (pToken->bGivenUp) return 0;
    }
    pToken->pController->sensorThread();
    bool bGivenUp = false;
    {
        std::lock_guard<std::mutex> lock(pToken->m_mutex);
        pToken->bBusy = false;
        bGivenUp = pToken->bGivenUp;
    }
    if (bGivenUp) {
        endGivenUpPass(pToken);
        // Ends the loop after this pass: asked for from the thread itself.
        pToken->pThread->stop();
    }
    return 0;
}

bool ISensorController::onSensorThread(bool bMarkBusy) {
    PassToken* pToken = m_pPassToken;
    std::lock_guard<std::mutex> lock(pToken->m_mutex);
    if (pToken->idThread != std::this_thread::get_id()) return false;
    if (bMarkBusy) pToken->bBusy = true;
    return pToken->bBusy;
}

int ISensorController::notifyFromSensorThread(PassToken* pToken, const VideoStreamModule* pVideo, int key, int value,
                                              bool& bGone) {
    {
        std::lock_guard<std::mutex> lock(pToken->m_mutex);
        pToken->bInModule = true;
        ++pToken->nVisits;
    }
    int nRet = pVideo->notifyParam(key, value);
    std::lock_guard<std::mutex> lock(pToken->m_mutex);
    pToken->bInModule = false;
    bGone = pToken->bGivenUp;
    return nRet;
}

// With the book's lock and the token's held, while the thread is in the
// module: the thread takes over what its pass still had to deliver.
void ISensorController::giveUpSensorThread(PassToken* pToken) {
    NoteBook& objNotes = *m_pNotes;
    ++objNotes.nRefs;
    pToken->pNotes = &objNotes;
    pToken->pVideo = __atomic_load_n(&m_pVideoStreamModule, __ATOMIC_ACQUIRE);
    pToken->stLeft = m_stPendingNotes;
    m_stPendingNotes.nHead = m_stPendingNotes.nCount = 0;
    pToken->bGivenUp = true;
}

void ISensorController::endGivenUpPass(PassToken* pToken) {
    NoteBook* pNotes = pToken->pNotes;
    {
        std::unique_lock<std::mutex> lock(pNotes->m_mutex);
        ModuleCall objCall = {pToken->pVideo, nullptr, nullptr, true};
        NoteQueue& stLeft = pToken->stLeft;
        while (stLeft.nHead < stLeft.nCount) {
            PendingNote stNote = stLeft.aNotes[stLeft.nHead++];
            if (!pNotes->newest(stNote.key, stNote.nSeq)) continue;
            deliverNote(*pNotes, lock, objCall, stNote.key, stNote.value, stNote.nSeq);
        }
    }
    pToken->pNotes = nullptr;
    if (pNotes->release()) delete pNotes;
}

// Given-up threads, kept with their objects: a thread that stayed in the
// module for good is rare, and its object may be touched until it ends.
ISensorController::PassToken*& ISensorController::givenUpThreads() {
    static PassToken* s_pFirst = nullptr;
    return s_pFirst;
}

bool ISensorController::releaseSensorThread(const char* szWaiter) {
    PassToken* pToken = m_pPassToken;
    std::unique_lock<std::mutex> lock(pToken->m_mutex);
    unsigned long nVisit = 0;
    long nNaps = 0;
    // A pass that begins from now on sees uinit_flag and ends at once.
    while (pToken->bBusy) {
        if (!pToken->bInModule) {
            nNaps = 0;
        } else if (nVisit != pToken->nVisits) {
            nVisit = pToken->nVisits;
            nNaps = 0;
        } else if (nNaps == kNapsBeforeReport) {
            lock.unlock();
            std::unique_lock<std::mutex> lockNotes(m_pNotes->m_mutex);
            lock.lock();
            if (!pToken->bInModule || nVisit != pToken->nVisits) {
                // Came back meanwhile.
                lockNotes.unlock();
                nNaps = 0;
                continue;
            }
            giveUpSensorThread(pToken);
            lock.unlock();
            lockNotes.unlock();
            SNS_ASSERT_TEXT(false, "notifyParam returns before the sensor thread is stopped",
                            "%s goes on without the sensor thread, in notifyParam for %d s (ISensorController.h, "
                            "Locking)\n",
                            szWaiter, SNS_NOTIFY_WAIT_REPORT_S);
            {
                std::lock_guard<std::mutex> lockList(g_objGivenUpMutex);
                pToken->pNextGivenUp = givenUpThreads();
                givenUpThreads() = pToken;
            }
            newSensorThread();
            return false;
        }
        ++nNaps;
        lock.unlock();
        nap();
        lock.lock();
    }
    return true;
}
