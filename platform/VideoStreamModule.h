// The host's video module as the controller sees it.
#ifndef PLATFORM_VIDEOSTREAMMODULE_H
#define PLATFORM_VIDEOSTREAMMODULE_H

#include <vector>

class AVStreamParam {
public:
    AVStreamParam() : m_nFrameRate(0) {}
    explicit AVStreamParam(int frameRate) : m_nFrameRate(frameRate) {}
    int getFrameRate() const { return m_nFrameRate; }
    void setFrameRate(int fps) { m_nFrameRate = fps; }

private:
    int m_nFrameRate;
};

// The two operations come first in the table of virtual functions, in this
// order, as the host's module lays them out; the destructor follows them.
//
// How the controller calls a module (ISensorController.h, Locking):
// - On the controller's sensor thread, notifyParam runs with no controller
//   lock held: a WDR change of a switch is announced, (0x942, 0) and the
//   new mode, before the library gets the mode, and closed, (0x942, 1),
//   after the switch has applied its whole table; the switch's other
//   notifications follow its table. A refused mode stops the switch there.
// - On a host thread, notifyParam runs inside the host's own call into the
//   controller, with the controller's mutex and table lock held, once what
//   the sensor thread has on its way has been delivered: setParameter,
//   setParameters, setParamScheme, restore, restoreAeMode,
//   resetToLastParameters and resetParameters (and init's own pass). The
//   call returns the module's answer.
// - The module hears the notifications one at a time, in the order the
//   changes were made, from more than one thread.
// - getStreamParams runs only at the end of init, on the thread calling
//   init, with no table lock held (with the mutex held when init runs
//   inside resetParameters).
// - From either operation the module may call the controller's methods
//   that take no lock (the lens, PTZ and status calls, getSensorType);
//   methods that take the controller's mutex would deadlock on a host
//   thread and must not be called.
//
// A thread that holds a lock the module takes in notifyParam (the
// module's own or the application's) must not call:
// - uinit, resetParameters or the controller's destructor while the
//   sensor thread runs: they wait for the sensor thread, which may be
//   waiting for that lock in notifyParam;
// - setParameter, setParameters (text), setParamScheme, restore,
//   restoreAeMode or resetToLastParameters while the sensor thread runs:
//   their notification waits for the sensor thread's;
// - any method that takes the controller's mutex while another thread may
//   be in one of those calls, which hold the mutex inside notifyParam.
// It may call the methods that take no controller mutex at any time, and
// init (notifyParam then runs on its own thread: the lock must be
// recursive). Such a wait that lasts 5 seconds is reported as a failed
// check naming the waiting call, and a debug build of the controller ends
// the process there instead of hanging.
class VideoStreamModule {
public:
    // Appends one AVStreamParam per stream.
    virtual void getStreamParams(std::vector<AVStreamParam>& streams) const = 0;
    // 0 when the module accepts the change.
    virtual int notifyParam(int key, int value) const = 0;
    virtual ~VideoStreamModule() {}
};

#endif
