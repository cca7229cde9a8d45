/*
 * Loads the scene once and feeds it to three users: snapshots made on request, the live view and
 * the optional RTSP stream.
 */
#include "Video.h"

#include "Jpeg.h"
#include "SceneFile.h"

namespace sensord {

// Members initialize in declaration order: the note must exist before sceneOrDrawn writes to it,
// and the scene before its users.
Video::Video(const VideoSettings& settings)
    : m_settings(settings),
      m_scene(sceneOrDrawn(settings.scenePath, m_sceneNote)),
      m_snapshots(m_scene),
      m_live(new LiveView(m_scene, settings.live)) {}

Video::~Video() = default;

bool Video::startStream(std::string& error) {
    if (!m_settings.rtsp) return true;
    std::unique_ptr<RtspServer> server(new RtspServer(m_scene, m_settings.stream));
    if (!server->start(error)) return false;
    // Kept only once started, so stream() stays null after a failure.
    m_stream = std::move(server);
    return true;
}

void Video::stop() {
    m_live->close();
    if (m_stream) m_stream->stop();
}

bool Video::snapshot(std::string& jpeg) {
    // Held through encoding, since concurrent snapshots share one pipeline and the frame is a
    // reference.
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    const iapipe::Frame& frame =
        m_snapshots.render(iapipe::receivedNow(), m_settings.snapshotWidth, m_settings.snapshotHeight);
    return encodeJpeg(frame, m_settings.snapshotQuality, jpeg);
}

}  // namespace sensord
