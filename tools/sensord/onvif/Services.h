// The ONVIF Device, Media and Imaging services as one function from an
// HTTP request (method, target, headers, body) to an answer (status,
// content type, body, headers), whatever server carries them.
#ifndef SENSORD_ONVIF_SERVICES_H
#define SENSORD_ONVIF_SERVICES_H

#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Authenticator.h"
#include "Camera.h"
#include "FocusMover.h"
#include "Soap.h"

namespace onvif {

typedef std::vector<std::pair<std::string, std::string>> Headers;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent, query included
    Headers headers;
    std::string body;
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    Headers headers;
};

extern const char kDevicePath[];
extern const char kMediaPath[];
extern const char kImagingPath[];

class Services {
public:
    // utcNow: the host's UTC clock (never a scheme clock).
    Services(Camera& camera, const Credentials& credentials, std::function<time_t()> utcNow);
    ~Services();

    HttpAnswer handle(const HttpRequest& request);
    // Ends a focus move still running: the camera is closed next.
    void shutdown() { m_mover.stop(); }

private:
    // The arguments a handler sees.
    struct Call {
        const Request& request;
        std::string host;  // the Host header, for the service addresses
        xmlNodePtr operation() const { return request.operation(); }
    };
    typedef std::string (Services::*Handler)(const Call&);
    struct Operation {
        const char* path;
        const char* ns;
        const char* name;
        bool open;  // answered without a login
        Handler handler;
    };
    static const Operation kOperations[];

    HttpAnswer soapFault(const Fault& fault) const;

    // Device
    std::string getSystemDateAndTime(const Call&);
    std::string getCapabilities(const Call&);
    std::string getServices(const Call&);
    std::string getDeviceServiceCapabilities(const Call&);
    std::string getDeviceInformation(const Call&);
    // Media
    std::string getProfiles(const Call&);
    std::string getProfile(const Call&);
    std::string getVideoSources(const Call&);
    std::string getMediaServiceCapabilities(const Call&);
    // Imaging
    std::string getImagingSettings(const Call&);
    std::string setImagingSettings(const Call&);
    std::string getOptions(const Call&);
    std::string getMoveOptions(const Call&);
    std::string move(const Call&);
    std::string stop(const Call&);
    std::string getStatus(const Call&);
    std::string getImagingServiceCapabilities(const Call&);

    void checkVideoSource(const Call& call) const;
    std::vector<sensorops::Control> controlsNow();
    struct ImagingState imagingState();
    bool focusRange(int& min, int& max);

    Camera& m_camera;
    Authenticator m_auth;
    std::function<time_t()> m_utcNow;
    FocusMover m_mover;
};

}  // namespace onvif

#endif
