// The live view as an HTTP stream (multipart/x-mixed-replace): each part
// the newest frame; a client that reads slowly skips frames, never
// queues them.
#ifndef SENSORD_VIDEO_MJPEGSTREAM_H
#define SENSORD_VIDEO_MJPEGSTREAM_H

#include <string>

#include "HttpServer.h"
#include "LiveView.h"

namespace sensord {

class MjpegStream : public http::Stream {
public:
    // viewer: from live.join(); left when the stream ends.
    MjpegStream(LiveView& live, unsigned long viewer) : m_live(live), m_viewer(viewer) {}
    ~MjpegStream() override { m_live.leave(m_viewer); }

    void attach(std::function<void()> wake) override { m_live.setWake(m_viewer, std::move(wake)); }
    bool next(std::string& text) override {
        std::shared_ptr<const std::string> jpeg;
        if (m_live.closed()) return false;
        if (m_live.newer(m_seen, jpeg)) text += mjpegPart(*jpeg);
        return true;
    }

    static std::string contentType() { return std::string("multipart/x-mixed-replace; boundary=") + kMjpegBoundary; }

private:
    LiveView& m_live;
    unsigned long m_viewer;
    unsigned long long m_seen = 0;
};

}  // namespace sensord

#endif
