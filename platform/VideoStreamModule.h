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
//   lock held, after the switch that caused it has applied its whole table.
//   The module may take its own or the application's locks there, and a
//   thread holding such a lock may call any controller method meanwhile.
//   Until the call returns, later notifications wait in the controller's
//   queue; uinit, resetParameters and the destructor wait for it too.
// - On a host thread, notifyParam runs inside the host's own call into the
//   controller, with the controller's mutex and table lock held:
//   setParameter, setParameters, setParamScheme, restore, restoreAeMode,
//   resetToLastParameters and resetParameters. The controller's locks come
//   first in the lock order: a lock that notifyParam takes must not be held
//   by a thread that makes one of these calls, or calls any method that
//   takes the controller's mutex while another thread may be making them.
// - getStreamParams runs only at the end of init, on the thread calling
//   init, with no table lock held (with the mutex held when init runs
//   inside resetParameters).
// - From either operation the module may call the controller's methods
//   that take no lock (the lens, PTZ and status calls, getSensorType);
//   methods that take the controller's mutex would deadlock on a host
//   thread and must not be called. Calls come from more than one thread.
class VideoStreamModule {
public:
    // Appends one AVStreamParam per stream.
    virtual void getStreamParams(std::vector<AVStreamParam>& streams) const = 0;
    // 0 when the module accepts the change.
    virtual int notifyParam(int key, int value) const = 0;
    virtual ~VideoStreamModule() {}
};

#endif
