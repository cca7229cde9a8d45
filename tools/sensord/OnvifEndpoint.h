// sensord's ONVIF services on its HTTP server: the logins set up, the
// three service addresses, and the server's request and answer carried
// to and from the services, which know nothing of the server.
#ifndef SENSORD_ONVIFENDPOINT_H
#define SENSORD_ONVIFENDPOINT_H

#include <memory>
#include <mutex>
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
class EventHub;
class Monitor;
struct Options;

class OnvifEndpoint {
public:
    OnvifEndpoint(Device& device, Monitor& monitor, EventHub& hub, const Options& options);
    ~OnvifEndpoint();

    // Reads the logins (--onvif-users, else the environment); false with
    // the reason in error.
    bool open(std::string& error);
    void serve(const http::Request& req, http::Answer& res);
    // Where the Media service finds the stream it hands out.
    void setStreamSource(onvif::StreamSource source) { m_camera->setStreamSource(std::move(source)); }
    // After the server stopped: nothing of the services runs on.
    void stop();
    // Before the server stops: a PullMessages waiting is answered now.
    void endWaits();

    // The routes' patterns: the services, and the pull points' addresses.
    static const char* const kPaths[5];
    // Whether a path is ONVIF's (/onvif/...), whose answers are SOAP.
    static bool serves(const std::string& path);
    // A refusal of the HTTP layer or the guard as a SOAP fault, its status kept.
    static void refuse(const http::Request& req, http::Answer& res, int status, const std::string& reason);

private:
    // The change stream's events, as the Event service's messages.
    void forwardEvents();

    const Options& m_options;
    std::unique_ptr<onvif::Camera> m_camera;
    std::unique_ptr<onvif::Services> m_services;
    EventHub& m_hub;
    unsigned long m_nListener = 0;
    std::mutex m_forwardMutex;  // one translation at a time, in the stream's order
    unsigned long long m_nLastEvent = 0;
    int m_nScheme = -1, m_nMode = -1, m_nSchemeSum = 0;
};

}  // namespace sensord

#endif
