#include "OnvifEndpoint.h"

#include <strings.h>
#include <time.h>

#include "HttpServer.h"
#include "Log.h"
#include "Options.h"
#include "onvif/SensordCamera.h"
#include "onvif/Services.h"

namespace sensord {

const char* const OnvifEndpoint::kPaths[3] = {onvif::kDevicePath, onvif::kMediaPath, onvif::kImagingPath};

bool OnvifEndpoint::serves(const std::string& path) { return path.compare(0, 7, "/onvif/") == 0; }

void OnvifEndpoint::refuse(const http::Request& req, http::Answer& res, int status, const std::string& reason) {
    onvif::HttpAnswer out =
        onvif::Services::refusal(status, reason, onvif::Services::soap11Type(req.header("Content-Type")));
    res.status = out.status;
    res.headers.clear();
    for (const auto& h : out.headers) res.headers.push_back({h.first, h.second});
    res.setContent(out.body, out.contentType);
}

OnvifEndpoint::OnvifEndpoint(Device& device, Monitor& monitor, const Options& options)
    : m_options(options), m_camera(onvif::makeSensordCamera(device, monitor, options)) {}

OnvifEndpoint::~OnvifEndpoint() = default;

bool OnvifEndpoint::open(std::string& error) {
    onvif::Credentials users;
    if (!m_options.onvifUsers.empty()) {
        if (!users.loadFile(m_options.onvifUsers, error)) return false;
    } else {
        users.loadEnvironment();
    }
    if (users.empty()) logLine("ONVIF: no users set up; only the device's clock and services are answered");
    // The host's own UTC clock, whatever the scheme clock does: clients
    // measure their offset from it once.
    m_services.reset(new onvif::Services(*m_camera, users, [] { return time(nullptr); }));
    return true;
}

void OnvifEndpoint::stop() {
    if (m_services) m_services->shutdown();
}

void OnvifEndpoint::serve(const http::Request& req, http::Answer& res) {
    onvif::HttpRequest in;
    in.method = req.method;
    in.target = req.target;
    for (const auto& h : req.headers) {
        // A Host without the port (some clients send one) gets it back, for
        // the service addresses the answers give.
        bool portless = strcasecmp(h.first.c_str(), "Host") == 0 && h.second.find(':') == std::string::npos;
        in.headers.push_back({h.first, portless ? h.second + ":" + std::to_string(req.localPort) : h.second});
    }
    in.body = req.body;
    onvif::HttpAnswer out = m_services->handle(in);
    res.status = out.status;
    for (const auto& h : out.headers) res.headers.push_back({h.first, h.second});
    res.setContent(out.body, out.contentType);
}

}  // namespace sensord
