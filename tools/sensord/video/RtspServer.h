// sensord's RTSP stream: H.264 (x264) of the simulated image pipeline's
// frames through GStreamer's RTSP server, frames pushed through appsrc at
// the video module's frame rate while someone watches. Digest logins only;
// bounded: a cap on viewers (sessions) and on connections, one encoder
// thread shared by every viewer, sessions that stop sending keep-alives
// dropped. Knows nothing of ONVIF: its owner hands it the logins.
#ifndef SENSORD_VIDEO_RTSPSERVER_H
#define SENSORD_VIDEO_RTSPSERVER_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Frame.h"

namespace sensord {

struct RtspSettings {
    std::string host = "127.0.0.1";  // loopback unless told otherwise
    int port = 8554;                 // 0: any free port
    std::string path = "/live";
    int width = 640, height = 360, fps = 25;
    int bitrateKbps = 1024;
    int gopFrames = 25;            // an I frame a second
    unsigned maxViewers = 4;       // sessions
    unsigned maxConnections = 16;  // RTSP connections, with or without a session
    unsigned sessionTimeoutSeconds = 20;
    std::vector<std::pair<std::string, std::string>> logins;  // user, password (digest)
};

class RtspServer {
public:
    RtspServer(const iapipe::LinearFrame& scene, const RtspSettings& settings);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // Binds and serves from a thread of its own; false with the reason.
    bool start(std::string& error);
    void stop();
    int port() const { return m_nPort; }
    const RtspSettings& settings() const { return m_settings; }
    // rtsp://HOST:PORT/PATH for a client that reaches this machine as host.
    std::string uri(const std::string& host) const;

    struct State;

private:
    RtspSettings m_settings;
    std::unique_ptr<State> m_state;
    int m_nPort = 0;
};

}  // namespace sensord

#endif
