// The sensor thread's object, and how uinit, resetParameters and the
// destructor let go of a thread that stays inside the video module.
#include <time.h>

#include <mutex>
#include <vector>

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

// Given-up threads, kept until they have ended; never destroyed, as a
// thread may end after the process's static objects are gone.
struct GivenUp {
    GThread* pThread;
    void* pToken;
};
std::mutex& givenUpMutex() {
    static std::mutex& objMutex = *new std::mutex;
    return objMutex;
}
std::vector<GivenUp>& givenUpThreads() {
    static std::vector<GivenUp>& vec = *new std::vector<GivenUp>;
    return vec;
}

}  // namespace

ISensorController::~ISensorController() {
    if (m_pSensorThread != nullptr) {
        // A pass still waiting ends without a switch, as under uinit.
        m_nFlags.fetch_or(uinit_flag);
        // A thread that stays in notifyParam is let go, with its object.
        if (releaseSensorThread("~ISensorController")) m_pSensorThread->stop();
        delete m_pSensorThread;
        m_pSensorThread = nullptr;
        delete m_pPassToken;
        m_pPassToken = nullptr;
    }
    if (m_pNotes->release()) delete m_pNotes;
    m_pNotes = nullptr;
}

void ISensorController::newSensorThread() {
    PassToken* pToken = new PassToken;
    m_pSensorThread = new GThread([this, pToken]() { return runSensorThread(this, pToken); }, "SensorThread",
                                  GThread::emptyFun, GThread::emptyFun);
    pToken->pThread = m_pSensorThread;
    m_pPassToken = pToken;
}

// Static: a given-up thread may run it after the controller is gone.
int ISensorController::runSensorThread(ISensorController* pThis, PassToken* pToken) {
    {
        std::lock_guard<std::mutex> lock(pToken->m_mutex);
        pToken->idThread = std::this_thread::get_id();
    }
    bool bGivenUp = false;
    {
        std::lock_guard<std::mutex> lock(pToken->m_mutex);
        bGivenUp = pToken->bGivenUp;
    }
    if (!bGivenUp) {
        pThis->sensorThread();
        std::lock_guard<std::mutex> lock(pToken->m_mutex);
        bGivenUp = pToken->bGivenUp;
    }
    if (bGivenUp) {
        endGivenUpPass(pToken);
        // Ends the loop after this pass; a platform whose stop cannot be
        // asked for from the thread itself runs the body again, which waits.
        pToken->pThread->stop();
        bool bAgain = false;
        {
            std::lock_guard<std::mutex> lock(pToken->m_mutex);
            bAgain = pToken->bEnded;
            pToken->bEnded = true;
        }
        if (bAgain) MaroviTime::wait(MaroviTime(1, 0));
    }
    return 0;
}

ISensorController::PassToken* ISensorController::enterPass() {
    PassToken* pToken = m_pPassToken;
    std::lock_guard<std::mutex> lock(pToken->m_mutex);
    if (pToken->idThread != std::this_thread::get_id()) return nullptr;
    pToken->bBusy = true;
    return pToken;
}

void ISensorController::leavePass(PassToken* pToken) {
    if (pToken == nullptr) return;
    std::lock_guard<std::mutex> lock(pToken->m_mutex);
    pToken->bBusy = false;
}

bool ISensorController::onSensorThread() {
    PassToken* pToken = m_pPassToken;
    std::lock_guard<std::mutex> lock(pToken->m_mutex);
    return pToken->bBusy && pToken->idThread == std::this_thread::get_id();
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
void ISensorController::giveUpSensorThread(PassToken* pToken, int nLibraryWdr, bool bLibraryWdr) {
    NoteBook& objNotes = *m_pNotes;
    ++objNotes.nRefs;
    pToken->pNotes = &objNotes;
    pToken->pVideo = __atomic_load_n(&m_pVideoStreamModule, __ATOMIC_ACQUIRE);
    pToken->dqLeft.swap(m_dqPendingNotes);
    m_dqPendingNotes.clear();
    m_idNoteDeferrer = std::thread::id();
    if (pToken->bAnnouncing) {
        // Announced and not closed: taken back with what the library holds.
        if (bLibraryWdr) {
            pToken->dqLeft.push_back(PendingNote{KEY_WDR_MODE, nLibraryWdr, objNotes.make(KEY_WDR_MODE, nLibraryWdr)});
        }
        pToken->dqLeft.push_back(PendingNote{KEY_WDR_CHANGE_STATE, 1, objNotes.make(KEY_WDR_CHANGE_STATE, 1)});
    }
    pToken->bGivenUp = true;
}

void ISensorController::endGivenUpPass(PassToken* pToken) {
    NoteBook* pNotes = pToken->pNotes;
    {
        std::unique_lock<std::mutex> lock(pNotes->m_mutex);
        ModuleCall objCall = {pToken->pVideo, nullptr, nullptr, true};
        while (!pToken->dqLeft.empty()) {
            PendingNote stNote = pToken->dqLeft.front();
            pToken->dqLeft.pop_front();
            if (pNotes->mapNotes[stNote.key].nMade != stNote.nSeq) continue;
            deliverNote(*pNotes, lock, objCall, stNote.key, stNote.value, stNote.nSeq);
        }
    }
    pToken->pNotes = nullptr;
    if (pNotes->release()) delete pNotes;
}

void ISensorController::setAnnouncing(bool bAnnouncing) {
    if (!onSensorThread()) return;
    std::lock_guard<std::mutex> lock(m_pPassToken->m_mutex);
    m_pPassToken->bAnnouncing = bAnnouncing;
}

bool ISensorController::releaseSensorThread(const char* szWaiter) {
    {
        // Threads given up before that have ended by now are let go.
        std::lock_guard<std::mutex> lockList(givenUpMutex());
        std::vector<GivenUp>& vec = givenUpThreads();
        for (size_t i = 0; i < vec.size();) {
            PassToken* pToken = static_cast<PassToken*>(vec[i].pToken);
            bool bEnded = false;
            {
                std::lock_guard<std::mutex> lock(pToken->m_mutex);
                bEnded = pToken->bEnded;
            }
            if (!bEnded) {
                ++i;
                continue;
            }
            delete vec[i].pThread;  // out of its body: the join is short
            delete pToken;
            vec.erase(vec.begin() + static_cast<long>(i));
        }
    }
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
            // What the library holds, for a WDR change the pass cannot close.
            int nWdr = 0;
            bool bWdr = getWDR(nWdr);
            if (!bWdr) {
                u32 nCached = 0;
                bWdr = -1 != getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_WDR_MODE, nCached);
                nWdr = static_cast<int>(nCached);
            }
            std::unique_lock<std::mutex> lockNotes(m_pNotes->m_mutex);
            lock.lock();
            if (!pToken->bInModule || nVisit != pToken->nVisits) {
                // Came back meanwhile.
                lockNotes.unlock();
                nNaps = 0;
                continue;
            }
            giveUpSensorThread(pToken, nWdr, bWdr);
            lock.unlock();
            lockNotes.unlock();
            SNS_ASSERT_TEXT(false, "notifyParam returns before the sensor thread is stopped",
                            "%s has waited %d s for VideoStreamModule::notifyParam on the sensor thread and goes on "
                            "without the thread, which ends when the module returns (ISensorController.h, Locking)\n",
                            szWaiter, SNS_NOTIFY_WAIT_REPORT_S);
            {
                std::lock_guard<std::mutex> lockList(givenUpMutex());
                givenUpThreads().push_back(GivenUp{m_pSensorThread, pToken});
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
