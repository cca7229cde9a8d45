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
// - On the controller's sensor thread, and in the pass that init runs,
//   notifyParam runs with no controller lock held: a WDR change of a switch
//   is announced, (0x942, 0) and the new mode, before the library gets the
//   mode, and closed, (0x942, 1), after the switch has applied its whole
//   table (when the switch is not made, the mode the library holds is sent
//   before the close); the switch's other notifications follow its table.
//   A refused mode stops the switch there.
// - On a host thread, notifyParam runs inside the host's own call into the
//   controller, with the controller's mutex and table lock held, without
//   waiting for the sensor thread: setParameter, setParameters,
//   setParamScheme, restore, restoreAeMode, resetToLastParameters and
//   resetParameters. The call returns the module's answer.
// - The module may be called from two threads at once. A notification
//   overtaken by a newer one of the same key is not sent, and the newest
//   value is sent again when an older one comes back after it went in: the
//   last value the module heard of each key is the library's.
// - getStreamParams runs only at the end of init, on the thread calling
//   init, with no table lock held (with the mutex held when init runs
//   inside resetParameters).
// - From notifyParam on a host thread the module may call only the
//   controller's methods that take no lock (the lens, PTZ and status calls,
//   getSensorType); a method that takes the controller's mutex fails there
//   after the bound below, with a report.
//
// A thread that holds a lock the module takes in notifyParam may call the
// controller at any time (init and uinit run apart from every other call).
// Where that would wait for ever, the call waits 5 seconds of one
// notifyParam instead, reports a failed check naming itself and goes on: a
// call waiting for the controller's mutex while its holder stays inside
// notifyParam fails; uinit, resetParameters and the controller's
// destructor go on without a sensor thread that stays inside notifyParam,
// which then ends by itself when notifyParam returns.
class VideoStreamModule {
public:
    // Appends one AVStreamParam per stream.
    virtual void getStreamParams(std::vector<AVStreamParam>& streams) const = 0;
    // 0 when the module accepts the change.
    virtual int notifyParam(int key, int value) const = 0;
    virtual ~VideoStreamModule() {}
};

#endif
