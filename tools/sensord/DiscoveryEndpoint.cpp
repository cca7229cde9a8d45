/*
 * Builds what the camera announces in WS-Discovery and runs the responder that announces it. A
 * caller makes the target from the camera's facts and the HTTP address, then passes it to start();
 * the responder exists only between a successful start() and stop(), and the destructor stops it
 * too.
 */
#include "DiscoveryEndpoint.h"

#include "Log.h"
#include "onvif/Camera.h"
#include "onvif/DiscoveryResponder.h"
#include "onvif/Services.h"

namespace sensord {

namespace {

// A scope's last segment: everything but the unreserved characters
// percent-encoded, so that a model name with blanks stays one URI.
std::string scopeSegment(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte from 0x80 up still gives a table index of 0 to 15 after the shift;
    // a blank, 0x20, becomes "%20".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // An empty model would leave the hardware scope ending in a bare slash.
    return out.empty() ? "unknown" : out;
}

}  // namespace

onvif::DiscoveryTarget discoveryTarget(const onvif::CameraInfo& info, const std::string& identity,
                                       const std::string& host, int port) {
    const std::string base = "onvif://www.onvif.org/";
    onvif::DiscoveryTarget t;
    t.endpoint = onvif::endpointFor(identity);
    t.scopes = {base + "type/video_encoder", base + "type/Network_Video_Transmitter",       base + "Profile/Streaming",
                base + "name/sensord",       base + "hardware/" + scopeSegment(info.model), base + "location/unknown"};
    t.xaddrs = "http://" + host + ":" + std::to_string(port) + onvif::kDevicePath;
    return t;
}

DiscoveryEndpoint::DiscoveryEndpoint() = default;

// Defined here because the header only declares DiscoveryResponder, and unique_ptr needs the whole
// type to delete it.
DiscoveryEndpoint::~DiscoveryEndpoint() { stop(); }

bool DiscoveryEndpoint::start(const onvif::DiscoveryTarget& target, const std::string& host, std::string& error) {
    m_responder.reset(new onvif::DiscoveryResponder());
    if (!m_responder->start(host, target, error)) {
        // Dropped on failure, so that a later stop() returns at once and logs no Bye.
        m_responder.reset();
        return false;
    }
    logLine("WS-Discovery on the interface of " + host + " as " + target.endpoint);
    return true;
}

void DiscoveryEndpoint::stop() {
    if (!m_responder) return;
    m_responder->stop();
    logLine("WS-Discovery: said Bye after " + std::to_string(m_responder->answered()) + " answer(s), " +
            std::to_string(m_responder->dropped()) + " datagram(s) dropped");
    // Released last, since the log line still reads its counters.
    m_responder.reset();
}

}  // namespace sensord
