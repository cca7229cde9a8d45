// What the controller shares with its sensor thread, and with a sensor
// thread it has given up inside the video module: that thread may come
// back after the controller is gone, and touches nothing else.
#ifndef SENSOR_SENSORPASS_H
#define SENSOR_SENSORPASS_H

#include <mutex>
#include <thread>

#include "ISensorController.h"

// Guarded by m_mutex. Freed by the last of the controller and the
// given-up threads that still refer to it.
struct ISensorController::NoteBook {
    std::mutex m_mutex;
    // The keys the handlers notify, and room for a few more; keys beyond
    // go out unrecorded.
    NoteState aKeys[12] = {};
    unsigned long long nSeq = 0;
    int nRefs = 1;

    NoteState* state(int key) {
        for (NoteState& stNote : aKeys) {
            if (stNote.nMade == 0) stNote.key = key;
            if (stNote.key == key) return &stNote;
        }
        return nullptr;
    }
    // A new notification of key: its number.
    unsigned long long make(int key, int value) {
        NoteState* pNote = state(key);
        if (pNote == nullptr) return 0;
        pNote->nMade = ++nSeq;
        pNote->nValue = value;
        return nSeq;
    }
    // Whether notification nSeq of key is still the newest.
    bool newest(int key, unsigned long long nSeq) {
        NoteState* pNote = state(key);
        return pNote == nullptr || pNote->nMade == nSeq;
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
    bool bGivenUp = false;
    GThread* pThread = nullptr;
    ISensorController* pController = nullptr;  // read only until given up
    PassToken* pNextGivenUp = nullptr;
    // Once given up: the book (one reference), the module, and what the
    // pass had still to deliver.
    NoteBook* pNotes = nullptr;
    const VideoStreamModule* pVideo = nullptr;
    NoteQueue stLeft = {};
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
