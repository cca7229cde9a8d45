// Watches the controller from outside, as the main application's web
// server would: the current scheme, the mode, the day/night state, the
// current scheme's values and what of them is unsaved, and what the
// image-algorithm library holds of the keys it reports; publishes every
// change, and the clock once a second. It looks when a request changed
// something, when the controller notified the video module (a scheme
// applied by the sensor thread), and once a second. It also plays the sky
// for the simulated sensor: night falls and ends at the current scheme's
// day/night switching times, which it waits for on the clock. The
// day/night state is asked for only when something may have moved it: a
// request, a notification, a change of the sky.
#ifndef SENSORD_MONITOR_H
#define SENSORD_MONITOR_H

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "SensorTypes.h"

namespace sensord {

class Clock;
class Device;
class EventHub;

class Monitor {
public:
    Monitor(Device& device, Clock& clock, EventHub& hub) : m_device(device), m_clock(clock), m_hub(hub) {}
    ~Monitor() { stop(); }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void start();
    void stop();
    // Looks again now (after a request that changed something); returns
    // once that look has published its events.
    void poke();
    // Looks again soon, without waiting for it (from any thread, under any
    // lock of the controller's).
    void nudge();

private:
    struct State {
        int scheme = -2;
        int mode = -2;
        int dayNight = -2;
        std::map<u32, int> values;
        std::vector<u32> unsaved;
        std::map<u32, int32_t> pipeline;  // what the image-algorithm library holds
    };

    void run();
    // withDayNight: ask the controller for the day/night state (a call
    // that reaches the image-algorithm library); else it is as last seen.
    void look(bool withUnsaved, bool withDayNight);
    // Milliseconds of real time until the sky changes next; changed: it
    // changed now.
    long playSky(bool& changed);

    Device& m_device;
    Clock& m_clock;
    EventHub& m_hub;
    State m_last;
    std::thread m_thread;
    std::mutex m_mutex;  // guards the flags, and one look at a time
    std::mutex m_lookMutex;
    std::condition_variable m_cond;
    bool m_bStop = false;
    bool m_bNudged = false;
    int m_nSky = -1;  // the light last given to the simulated sensor
    unsigned long m_nPokes = 0;
    unsigned long m_nDone = 0;
};

}  // namespace sensord

#endif
