// sensord's pictures: the scene through the simulated image pipeline as
// JPEG snapshots and the live view (and, where built, the RTSP stream).
// Knows nothing of ONVIF: the ONVIF services ask it for its addresses and
// its stream's configuration.
#ifndef SENSORD_VIDEO_VIDEO_H
#define SENSORD_VIDEO_VIDEO_H

#include <memory>
#include <mutex>
#include <string>

#include "Frame.h"
#include "LiveView.h"
#include "Pipeline.h"
#include "RtspServer.h"

namespace sensord {

struct VideoSettings {
    std::string scenePath;  // the photograph; empty: the drawn scene
    int snapshotWidth = 1280, snapshotHeight = 720;
    int snapshotQuality = 90;
    LiveViewSettings live;
    bool rtsp = false;  // serve the RTSP stream (it needs logins)
    RtspSettings stream;
};

class Video {
public:
    explicit Video(const VideoSettings& settings);
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Why the drawn scene is shown instead of the photograph ("" if it is not).
    const std::string& sceneNote() const { return m_sceneNote; }
    const iapipe::LinearFrame& scene() const { return m_scene; }

    // A frame made now from what the simulated library holds, as JPEG.
    bool snapshot(std::string& jpeg);
    LiveView& live() { return *m_live; }

    // Starts the RTSP stream where the settings ask for it; false with the
    // reason (the pictures over HTTP go on).
    bool startStream(std::string& error);
    // The RTSP server while it serves, else null.
    const RtspServer* stream() const { return m_stream.get(); }
    // Ends the live view's streams and the RTSP server.
    void stop();
    const VideoSettings& settings() const { return m_settings; }

private:
    VideoSettings m_settings;
    std::string m_sceneNote;
    iapipe::LinearFrame m_scene;
    std::mutex m_snapshotMutex;
    iapipe::Pipeline m_snapshots;
    std::unique_ptr<LiveView> m_live;
    std::unique_ptr<RtspServer> m_stream;
};

}  // namespace sensord

#endif
