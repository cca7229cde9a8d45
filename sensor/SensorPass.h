// What the controller shares with its sensor thread, and with a sensor
// thread it has given up inside the video module: that thread may come
// back after the controller is gone, and touches nothing else.
#ifndef SENSOR_SENSORPASS_H
#define SENSOR_SENSORPASS_H

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "ISensorController.h"

// Guarded by m_mutex. Freed by the last of the controller and the
// given-up threads that still refer to it.
struct ISensorController::NoteBook {
    std::mutex m_mutex;
    std::map<int, NoteState> mapNotes;
    unsigned long long nSeq = 0;
    int nRefs = 1;

    // A new notification of key: its number.
    unsigned long long make(int key, int value) {
        NoteState& stNote = mapNotes[key];
        stNote.nMade = ++nSeq;
        stNote.nValue = value;
        return stNote.nMade;
    }
    // True when it is the caller's to free the book.
    bool release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return --nRefs == 0;
    }
};

// Guarded by m_mutex; what the thread reads once given up is set before.
struct ISensorController::PassToken {
    std::mutex m_mutex;
    std::thread::id idThread;
    bool bBusy = false;      // in a pass, past its wait
    bool bInModule = false;  // in notifyParam
    unsigned long nVisits = 0;
    bool bAnnouncing = false;  // a WDR change announced, its close not yet kept
    bool bGivenUp = false;
    bool bEnded = false;  // given up, and out of the module and the pass
    GThread* pThread = nullptr;
    // Once given up: the book (one reference), the module, and what the
    // pass had still to deliver.
    NoteBook* pNotes = nullptr;
    const VideoStreamModule* pVideo = nullptr;
    std::deque<PendingNote> dqLeft;
};

// How a notification reaches the module from the calling thread.
struct ISensorController::ModuleCall {
    const VideoStreamModule* pVideo;
    PassToken* pPass;           // on the sensor thread
    SensorCallLock* pCallLock;  // on another thread
    bool bGone;                 // the sensor thread was given up

    int call(int key, int value) {
        if (pVideo == nullptr) return SNS_SUCCESS;
        if (bGone) return pVideo->notifyParam(key, value);
        if (pPass != nullptr) return notifyFromSensorThread(pPass, pVideo, key, value, bGone);
        pCallLock->enterModule();
        int nRet = pVideo->notifyParam(key, value);
        pCallLock->leaveModule();
        return nRet;
    }
};

#endif
