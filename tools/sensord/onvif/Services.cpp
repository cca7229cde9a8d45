#include "Services.h"

#include <strings.h>

namespace onvif {

const char kDevicePath[] = "/onvif/device_service";
const char kMediaPath[] = "/onvif/media_service";
const char kImagingPath[] = "/onvif/imaging_service";

// Dispatch is on the Body's element, not on the SOAP action: the
// published descriptions declare wrong actions for some operations.
const Services::Operation Services::kOperations[] = {
    {kDevicePath, kNsDevice, "GetSystemDateAndTime", true, &Services::getSystemDateAndTime},
    {kDevicePath, kNsDevice, "GetCapabilities", true, &Services::getCapabilities},
    {kDevicePath, kNsDevice, "GetServices", true, &Services::getServices},
    {kDevicePath, kNsDevice, "GetServiceCapabilities", true, &Services::getDeviceServiceCapabilities},
    {kDevicePath, kNsDevice, "GetDeviceInformation", false, &Services::getDeviceInformation},
    {kMediaPath, kNsMedia, "GetProfiles", false, &Services::getProfiles},
    {kMediaPath, kNsMedia, "GetProfile", false, &Services::getProfile},
    {kMediaPath, kNsMedia, "GetVideoSources", false, &Services::getVideoSources},
    {kMediaPath, kNsMedia, "GetServiceCapabilities", false, &Services::getMediaServiceCapabilities},
    {kMediaPath, kNsMedia, "GetStreamUri", false, &Services::getStreamUri},
    {kMediaPath, kNsMedia, "GetSnapshotUri", false, &Services::getSnapshotUri},
    {kMediaPath, kNsMedia, "GetVideoEncoderConfigurations", false, &Services::getVideoEncoderConfigurations},
    {kMediaPath, kNsMedia, "GetVideoEncoderConfiguration", false, &Services::getVideoEncoderConfiguration},
    {kMediaPath, kNsMedia, "GetVideoEncoderConfigurationOptions", false,
     &Services::getVideoEncoderConfigurationOptions},
    {kMediaPath, kNsMedia, "GetVideoSourceConfigurations", false, &Services::getVideoSourceConfigurations},
    {kMediaPath, kNsMedia, "GetVideoSourceConfiguration", false, &Services::getVideoSourceConfiguration},
    {kImagingPath, kNsImaging, "GetImagingSettings", false, &Services::getImagingSettings},
    {kImagingPath, kNsImaging, "SetImagingSettings", false, &Services::setImagingSettings},
    {kImagingPath, kNsImaging, "GetOptions", false, &Services::getOptions},
    {kImagingPath, kNsImaging, "GetMoveOptions", false, &Services::getMoveOptions},
    {kImagingPath, kNsImaging, "Move", false, &Services::move},
    {kImagingPath, kNsImaging, "Stop", false, &Services::stop},
    {kImagingPath, kNsImaging, "GetStatus", false, &Services::getStatus},
    {kImagingPath, kNsImaging, "GetServiceCapabilities", false, &Services::getImagingServiceCapabilities},
};

std::string HttpRequest::header(const std::string& name) const {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    return "";
}

Services::Services(Camera& camera, const Credentials& credentials, std::function<time_t()> utcNow)
    : m_camera(camera), m_auth(credentials, utcNow), m_utcNow(utcNow), m_mover(camera) {}

Services::~Services() = default;

HttpAnswer Services::soapFault(const Fault& fault) const {
    HttpAnswer a;
    a.status = fault.httpStatus();
    a.contentType = kSoapContentType;
    a.body = faultEnvelope(fault);
    return a;
}

HttpAnswer Services::handle(const HttpRequest& http) {
    std::string path = http.target.substr(0, http.target.find('?'));
    if (http.method != "POST") {
        HttpAnswer a = soapFault(Fault{"env:Sender", {}, "ONVIF services take SOAP 1.2 requests by POST"});
        a.status = 405;
        a.headers.push_back({"Allow", "POST"});
        return a;
    }
    // HTTP digest clients first ask without a body, for the challenge.
    if (http.body.empty() && http.header("Authorization").empty() && m_auth.hasUsers()) {
        HttpAnswer a = soapFault(senderFault("ter:NotAuthorized", "", "this operation needs a login"));
        a.status = 401;
        a.headers.push_back({"WWW-Authenticate", m_auth.challenge(false)});
        return a;
    }
    Request request;
    std::string why;
    switch (request.parse(http.body, why)) {
    case Request::Status::Ok: break;
    case Request::Status::VersionMismatch: return soapFault(Fault{"env:VersionMismatch", {}, why});
    case Request::Status::MustUnderstand: return soapFault(Fault{"env:MustUnderstand", {}, why});
    case Request::Status::Forbidden:
    case Request::Status::Malformed: return soapFault(senderFault("ter:WellFormed", "", why));
    }
    const Operation* op = nullptr;
    bool knownName = false;
    for (const Operation& o : kOperations) {
        if (request.operationName() != o.name || request.operationNamespace() != o.ns) continue;
        knownName = true;
        if (path == o.path) op = &o;
    }
    if (op == nullptr)
        return soapFault(actionNotSupported(knownName ? request.operationName() +
                                                            " is served at another address (GetServices lists them)"
                                                      : "operation '" + request.operationName() + "' of '" +
                                                            request.operationNamespace() + "' is not offered"));
    if (!op->open) {
        if (!m_auth.hasUsers())
            return soapFault(senderFault("ter:NotAuthorized", "",
                                         "no ONVIF user is set up on this device (--onvif-users FILE, or "
                                         "SENSORD_ONVIF_USER and SENSORD_ONVIF_PASSWORD)"));
        HttpLogin login{http.method, http.target, http.header("Authorization")};
        Authenticator::Result r = m_auth.check(request.token(), login, http.body, why);
        if (r != Authenticator::Result::Accepted) {
            HttpAnswer a = soapFault(senderFault("ter:NotAuthorized", "", why));
            // Without a WS-Security token, HTTP digest may ask again.
            if (!request.token().present) {
                a.status = 401;
                a.headers.push_back({"WWW-Authenticate", m_auth.challenge(r == Authenticator::Result::Stale)});
            }
            return a;
        }
    }
    try {
        HttpAnswer a;
        a.contentType = kSoapContentType;
        a.body = envelope((this->*(op->handler))(Call{request, http.header("Host")}));
        return a;
    } catch (const Fault& fault) {
        return soapFault(fault);
    }
}

}  // namespace onvif
