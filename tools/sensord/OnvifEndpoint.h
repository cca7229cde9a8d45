// sensord's ONVIF services on its HTTP server: the logins set up, the
// three service addresses, and the server's request and answer carried
// to and from the services, which know nothing of the server.
#ifndef SENSORD_ONVIFENDPOINT_H
#define SENSORD_ONVIFENDPOINT_H

#include <memory>
#include <string>

#include "onvif/Camera.h"

namespace onvif {
class Services;
}  // namespace onvif

namespace sensord {

namespace http {
struct Request;
struct Answer;
}  // namespace http

class Device;
class Monitor;
struct Options;

class OnvifEndpoint {
public:
    OnvifEndpoint(Device& device, Monitor& monitor, const Options& options);
    ~OnvifEndpoint();

    // Reads the logins (--onvif-users, else the environment); false with
    // the reason in error.
    bool open(std::string& error);
    void serve(const http::Request& req, http::Answer& res);
    // Where the Media service finds the stream it hands out.
    void setStreamSource(onvif::StreamSource source) { m_camera->setStreamSource(std::move(source)); }
    // After the server stopped: nothing of the services runs on.
    void stop();

    static const char* const kPaths[3];

private:
    const Options& m_options;
    std::unique_ptr<onvif::Camera> m_camera;
    std::unique_ptr<onvif::Services> m_services;
};

}  // namespace sensord

#endif
