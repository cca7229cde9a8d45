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
#include "EventBroker.h"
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

// An answer's body that is not there yet (a PullMessages waiting for
// messages): the server asks ready() again after each wake, without a
// thread waiting on it.
class DeferredBody {
public:
    virtual ~DeferredBody() = default;
    virtual void attach(std::function<void()> wake) = 0;
    virtual bool ready(std::string& body) = 0;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    Headers headers;
    std::shared_ptr<DeferredBody> deferred;  // set: the body comes from it, once ready
};

extern const char kDevicePath[];
extern const char kMediaPath[];
extern const char kImagingPath[];
extern const char kEventPath[];
extern const char kPullPointPath[];  // a subscription's address: this and its id

class Services {
public:
    // utcNow: the host's UTC clock (never a scheme clock).
    // mover: the focus mover's clock (a test's).
    Services(Camera& camera, const Credentials& credentials, std::function<time_t()> utcNow,
             FocusMover::Clock mover = FocusMover::Clock());
    ~Services();

    HttpAnswer handle(const HttpRequest& request);
    // A refusal of the HTTP layer (status and reason) as the fault a SOAP
    // client reads: SOAP 1.2, or 1.1-shaped for a SOAP 1.1 sender.
    static HttpAnswer refusal(int status, const std::string& reason, bool soap11);
    // A SOAP 1.1 sender, by its content type.
    static bool soap11Type(const std::string& contentType);
    // Ends a focus move still running and every PullMessages waiting:
    // the camera is closed next.
    void shutdown() {
        m_mover.stop();
        m_events.close();
    }
    // Answers every PullMessages waiting, for good: the server stops next.
    void endWaits() { m_events.close(); }
    // A message for the Event service's subscriptions.
    void publish(const EventMessage& message) { m_events.publish(message); }

private:
    // The arguments a handler sees.
    struct Call {
        const Request& request;
        std::string host;          // the Host header, for the service addresses
        std::string subscription;  // the id of a pull point's address
        mutable std::shared_ptr<DeferredBody> deferred;
        xmlNodePtr operation() const { return request.operation(); }
    };
    typedef std::string (Services::*Handler)(const Call&);
    // Who may call an operation, and how often one login serves it.
    enum class Access {
        PreAuth,  // answered without a login
        Read,     // a login; a read may repeat one within a short grace
        Change,   // a login used once; runs as one change of the camera
    };
    struct Operation {
        const char* path;
        const char* ns;
        const char* name;
        Access access;
        Handler handler;
    };
    static const Operation kOperations[];

    HttpAnswer soapFault(const Fault& fault, bool soap11 = false) const;
    HttpAnswer serve(const HttpRequest& request, bool soap11);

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
    std::string getStreamUri(const Call&);
    std::string getSnapshotUri(const Call&);
    std::string getVideoEncoderConfigurations(const Call&);
    std::string getVideoEncoderConfiguration(const Call&);
    std::string getVideoEncoderConfigurationOptions(const Call&);
    std::string getVideoSourceConfigurations(const Call&);
    std::string getVideoSourceConfiguration(const Call&);
    StreamInfo streamNow(const Call& call) const;
    void checkProfile(const std::string& token);
    // Imaging
    std::string getImagingSettings(const Call&);
    std::string setImagingSettings(const Call&);
    std::string getOptions(const Call&);
    std::string getMoveOptions(const Call&);
    std::string move(const Call&);
    std::string stop(const Call&);
    std::string getStatus(const Call&);
    std::string getImagingServiceCapabilities(const Call&);
    std::string getPresets(const Call&);
    std::string getCurrentPreset(const Call&);
    std::string setCurrentPreset(const Call&);

    // Event
    std::string getEventServiceCapabilities(const Call&);
    std::string getEventProperties(const Call&);
    std::string createPullPointSubscription(const Call&);
    std::string pullMessages(const Call&);
    std::string renew(const Call&);
    std::string unsubscribe(const Call&);
    std::string setSynchronizationPoint(const Call&);
    std::vector<EventMessage> properties(const char* operation);

    bool applySettings(const std::vector<sensorops::Control>& controls, const struct ImagingState& state,
                       const std::vector<std::pair<u32, int>>& values);
    void checkVideoSource(const Call& call) const;
    std::vector<sensorops::Control> controlsNow();
    struct ImagingState imagingState();
    bool focusRange(int& min, int& max);
    std::vector<Preset> presetsNow(int& current);

    Camera& m_camera;
    Authenticator m_auth;
    std::function<time_t()> m_utcNow;
    FocusMover m_mover;
    EventBroker m_events;
};

}  // namespace onvif

#endif
