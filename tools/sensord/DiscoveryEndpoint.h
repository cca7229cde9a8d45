// sensord found on its network: what the camera says of itself in
// WS-Discovery (its endpoint, scopes and device service address), on the
// interface of the listen address, while it serves.
#ifndef SENSORD_DISCOVERYENDPOINT_H
#define SENSORD_DISCOVERYENDPOINT_H

#include <memory>
#include <string>

namespace onvif {
struct CameraInfo;
class DiscoveryResponder;
struct DiscoveryTarget;
}  // namespace onvif

namespace sensord {

// The camera as discovery describes it, serving at host:port.
onvif::DiscoveryTarget discoveryTarget(const onvif::CameraInfo& info, const std::string& identity,
                                       const std::string& host, int port);

class DiscoveryEndpoint {
public:
    DiscoveryEndpoint();
    ~DiscoveryEndpoint();

    bool start(const onvif::DiscoveryTarget& target, const std::string& host, std::string& error);
    void stop();

private:
    std::unique_ptr<onvif::DiscoveryResponder> m_responder;
};

}  // namespace sensord

#endif
