// The HTTP side of sensord: the JSON API, the event stream and the web
// page, behind the Guard.
#ifndef SENSORD_API_H
#define SENSORD_API_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Options.h"

namespace onvif {
struct StreamInfo;
}

namespace sensord {

namespace http {
class Server;
struct Request;
struct Answer;
}  // namespace http

class Clock;
class Device;
class EventHub;
class Guard;
class Monitor;
class OnvifEndpoint;
class Video;
struct Route;
struct Services;

class Api {
public:
    Api(const Options& options, Device& device, Clock& clock, EventHub& hub, Monitor& monitor);
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    // Binds the listen address; false with the reason in error.
    bool bind(std::string& error);
    int port() const { return m_nPort; }
    // Serves until stop() (from another thread); false at once, with the
    // reason in error, when the server does not start.
    bool serve(std::string& error);
    void stop();

private:
    void routes();
    void startStream();
    bool streamInfo(const std::string& host, onvif::StreamInfo& out) const;
    void answer(const Route& route, const http::Request& req, http::Answer& res);

    Options m_options;
    Device& m_device;
    Clock& m_clock;
    EventHub& m_hub;
    Monitor& m_monitor;
    std::unique_ptr<Video> m_video;  // outlives the server's streams
    std::unique_ptr<http::Server> m_server;
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<OnvifEndpoint> m_onvif;
    int m_nPort = 0;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCond;
    bool m_bStopped = false;
};

}  // namespace sensord

#endif
