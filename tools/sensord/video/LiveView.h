// sensord's live view: JPEG frames of the simulated image pipeline at the
// video module's frame rate, made by one thread only while someone
// watches, each frame shared by every viewer; a bounded number of viewers.
#ifndef SENSORD_VIDEO_LIVEVIEW_H
#define SENSORD_VIDEO_LIVEVIEW_H

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Frame.h"

namespace sensord {

struct LiveViewSettings {
    int width = 640, height = 360;
    int fps = 25;
    int quality = 80;
    unsigned maxViewers = 4;
};

class LiveView {
public:
    LiveView(const iapipe::LinearFrame& scene, const LiveViewSettings& settings);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // A new viewer (0 when there are maxViewers already); wake is called,
    // from the frame thread, whenever a new frame is ready.
    unsigned long join(std::function<void()> wake);
    void setWake(unsigned long viewer, std::function<void()> wake);
    void leave(unsigned long viewer);
    // The latest frame if newer than *seen (then *seen is its number).
    bool newer(unsigned long long& seen, std::shared_ptr<const std::string>& jpeg);

    // Ends every viewer's stream (each woken) and takes no new ones; the
    // server's streams must end before it stops.
    void close();
    bool closed() const;

    unsigned viewers() const;
    // Frames made since the start (none while nobody watches).
    unsigned long long framesMade() const;
    const LiveViewSettings& settings() const { return m_settings; }

private:
    void run();

    const iapipe::LinearFrame m_scene;
    const LiveViewSettings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<unsigned long, std::function<void()>> m_viewers;
    unsigned long m_nextViewer = 1;
    std::shared_ptr<const std::string> m_frame;
    unsigned long long m_frameNumber = 0;
    bool m_stopping = false;
    bool m_closed = false;
    std::thread m_thread;
};

// The multipart/x-mixed-replace body of the live view: one part per frame.
extern const char kMjpegBoundary[];
std::string mjpegPart(const std::string& jpeg);

}  // namespace sensord

#endif
