/*
 * Answers one HTTP request with one SOAP message. serve() keeps a fixed order: the HTTP method,
 * the challenge for an empty body, the XML, the operation's row in kOperations, the login that
 * row's access class asks for, then the handler. Each step can end the request with a fault, so a
 * handler runs only on a parsed envelope whose row has passed its checks. A handler returns the
 * Body's content as text, throws a Fault, or leaves a deferred body in the Call.
 */
#include "Services.h"

#include <strings.h>

namespace onvif {

const char kDevicePath[] = "/onvif/device_service";
const char kMediaPath[] = "/onvif/media_service";
const char kImagingPath[] = "/onvif/imaging_service";
const char kEventPath[] = "/onvif/event_service";
// The closing slash is part of the prefix: what follows it is the subscription's id. serve() cuts
// the id off before it searches kOperations, so the rows there carry the bare prefix.
const char kPullPointPath[] = "/onvif/event_service/pull/";

// Dispatch is on the Body's element, not on the SOAP action: the
// published descriptions declare wrong actions for some operations. The
// access classes are the ONVIF core's: every service's
// GetServiceCapabilities is pre-authentication.
const Services::Operation Services::kOperations[] = {
    {kDevicePath, kNsDevice, "GetSystemDateAndTime", Access::PreAuth, &Services::getSystemDateAndTime},
    {kDevicePath, kNsDevice, "GetCapabilities", Access::PreAuth, &Services::getCapabilities},
    {kDevicePath, kNsDevice, "GetServices", Access::PreAuth, &Services::getServices},
    {kDevicePath, kNsDevice, "GetServiceCapabilities", Access::PreAuth, &Services::getDeviceServiceCapabilities},
    {kDevicePath, kNsDevice, "GetDeviceInformation", Access::Read, &Services::getDeviceInformation},
    {kMediaPath, kNsMedia, "GetProfiles", Access::Read, &Services::getProfiles},
    {kMediaPath, kNsMedia, "GetProfile", Access::Read, &Services::getProfile},
    {kMediaPath, kNsMedia, "GetVideoSources", Access::Read, &Services::getVideoSources},
    {kMediaPath, kNsMedia, "GetServiceCapabilities", Access::PreAuth, &Services::getMediaServiceCapabilities},
    {kMediaPath, kNsMedia, "GetStreamUri", Access::Read, &Services::getStreamUri},
    {kMediaPath, kNsMedia, "GetSnapshotUri", Access::Read, &Services::getSnapshotUri},
    {kMediaPath, kNsMedia, "GetVideoEncoderConfigurations", Access::Read, &Services::getVideoEncoderConfigurations},
    {kMediaPath, kNsMedia, "GetVideoEncoderConfiguration", Access::Read, &Services::getVideoEncoderConfiguration},
    {kMediaPath, kNsMedia, "GetVideoEncoderConfigurationOptions", Access::Read,
     &Services::getVideoEncoderConfigurationOptions},
    {kMediaPath, kNsMedia, "GetVideoSourceConfigurations", Access::Read, &Services::getVideoSourceConfigurations},
    {kMediaPath, kNsMedia, "GetVideoSourceConfiguration", Access::Read, &Services::getVideoSourceConfiguration},
    {kImagingPath, kNsImaging, "GetImagingSettings", Access::Read, &Services::getImagingSettings},
    {kImagingPath, kNsImaging, "SetImagingSettings", Access::Change, &Services::setImagingSettings},
    {kImagingPath, kNsImaging, "GetOptions", Access::Read, &Services::getOptions},
    {kImagingPath, kNsImaging, "GetMoveOptions", Access::Read, &Services::getMoveOptions},
    {kImagingPath, kNsImaging, "Move", Access::Change, &Services::move},
    {kImagingPath, kNsImaging, "Stop", Access::Change, &Services::stop},
    {kImagingPath, kNsImaging, "GetStatus", Access::Read, &Services::getStatus},
    {kImagingPath, kNsImaging, "GetServiceCapabilities", Access::PreAuth, &Services::getImagingServiceCapabilities},
    {kEventPath, kNsEvents, "GetServiceCapabilities", Access::PreAuth, &Services::getEventServiceCapabilities},
    {kEventPath, kNsEvents, "GetEventProperties", Access::Read, &Services::getEventProperties},
    // Subscriptions are the device's state too: a captured login must not end one.
    {kEventPath, kNsEvents, "CreatePullPointSubscription", Access::Change, &Services::createPullPointSubscription},
    {kPullPointPath, kNsEvents, "PullMessages", Access::Read, &Services::pullMessages},
    {kPullPointPath, kNsEvents, "SetSynchronizationPoint", Access::Change, &Services::setSynchronizationPoint},
    {kPullPointPath, kNsNotification, "Renew", Access::Change, &Services::renew},
    {kPullPointPath, kNsNotification, "Unsubscribe", Access::Change, &Services::unsubscribe},
    {kImagingPath, kNsImaging, "GetPresets", Access::Read, &Services::getPresets},
    {kImagingPath, kNsImaging, "GetCurrentPreset", Access::Read, &Services::getCurrentPreset},
    {kImagingPath, kNsImaging, "SetCurrentPreset", Access::Change, &Services::setCurrentPreset},
};

// The first match wins when a header is repeated. An absent header and an empty one look the same
// to the caller.
std::string HttpRequest::header(const std::string& name) const {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    return "";
}

// The camera is held by reference, here and in the Services object, so it must outlive both.
// utcNow is copied rather than moved, because three members are built from it.
Services::Services(Camera& camera, const Credentials& credentials, std::function<time_t()> utcNow,
                   FocusMover::Clock mover)
    : m_camera(camera),
      m_auth(credentials, utcNow),
      m_utcNow(utcNow),
      m_mover(camera, 100, std::move(mover)),
      m_events(utcNow) {}

Services::~Services() = default;

// The status comes from the fault's code and is only 400 or 500; callers that need 401, 405 or 503
// overwrite it afterwards.
HttpAnswer Services::soapFault(const Fault& fault, bool soap11) const {
    HttpAnswer a;
    a.status = fault.httpStatus();
    a.contentType = soap11 ? kSoap11ContentType : kSoapContentType;
    a.body = soap11 ? faultEnvelope11(fault) : faultEnvelope(fault);
    return a;
}

// Compares only the first eight characters, so parameters do not matter: "Text/XML; charset=utf-8"
// counts as SOAP 1.1, "application/soap+xml" does not.
bool Services::soap11Type(const std::string& contentType) {
    return strncasecmp(contentType.c_str(), "text/xml", 8) == 0;
}

// Builds the fault from the HTTP status: 503 blames the receiver, 404 the sender. The subcode for
// 401 and 403 shows only in the SOAP 1.2 shape, as faultEnvelope11() writes no subcodes.
HttpAnswer Services::refusal(int status, const std::string& reason, bool soap11) {
    Fault fault{status >= 500 ? "env:Receiver" : "env:Sender", {}, reason};
    if (status == 401 || status == 403) fault.subcodes.push_back("ter:NotAuthorized");
    // A SOAP 1.1 sender is told to send SOAP 1.2.
    if (soap11 && status == 415) fault.code = "env:VersionMismatch";
    HttpAnswer a;
    // The caller's status is kept, not the fault's httpStatus(), which would turn a 415 into 400
    // or 500.
    a.status = status;
    a.contentType = soap11 ? kSoap11ContentType : kSoapContentType;
    a.body = soap11 ? faultEnvelope11(fault) : faultEnvelope(fault);
    return a;
}

HttpAnswer Services::handle(const HttpRequest& http) { return serve(http, soap11Type(http.header("Content-Type"))); }

HttpAnswer Services::serve(const HttpRequest& http, bool soap11) {
    // Without a '?' find() gives npos and substr() keeps the whole target. The query is dropped
    // for the table search only; the login check below still gets the target as sent.
    std::string path = http.target.substr(0, http.target.find('?'));
    // Each pull point has an address of its own; its operations are found
    // by the common prefix, the id kept for them.
    std::string subscription;
    // The array's size counts the closing NUL, hence the 1 taken off. sizeof works here because
    // the definition stands above; the header's declaration has no size.
    size_t pullPrefix = sizeof(kPullPointPath) - 1;
    if (path.compare(0, pullPrefix, kPullPointPath) == 0) {
        // "/onvif/event_service/pull/7" leaves the id "7". An address that ends at the slash
        // leaves an empty id, which reaches the handler as it is.
        subscription = path.substr(pullPrefix);
        path = kPullPointPath;
    }
    if (http.method != "POST") {
        HttpAnswer a = soapFault(Fault{"env:Sender", {}, "ONVIF services take SOAP 1.2 requests by POST"}, soap11);
        a.status = 405;
        a.headers.push_back({"Allow", "POST"});
        return a;
    }
    // HTTP digest clients first ask without a body, for the challenge.
    if (http.body.empty() && http.header("Authorization").empty() && m_auth.hasUsers()) {
        // An empty body that comes with an Authorization header, or while no user is set up, is
        // not challenged here: it goes on to parse(), which refuses it as malformed.
        HttpAnswer a = soapFault(senderFault("ter:NotAuthorized", "", "this operation needs a login"), soap11);
        a.status = 401;
        a.headers.push_back({"WWW-Authenticate", m_auth.challenge(false)});
        return a;
    }
    // Owns the parsed tree. The handler's Call refers to it, so it must live until the handler has
    // returned.
    Request request;
    std::string why;
    switch (request.parse(http.body, why)) {
    case Request::Status::Ok: break;
    case Request::Status::VersionMismatch:
        // The content type can hide a SOAP 1.1 sender; parse() recognises one by the envelope's
        // namespace. Either sign is enough for a fault in the 1.1 shape.
        return soapFault(Fault{"env:VersionMismatch", {}, why}, soap11 || request.soap11());
    case Request::Status::MustUnderstand: return soapFault(Fault{"env:MustUnderstand", {}, why});
    case Request::Status::Forbidden:
    case Request::Status::Malformed: return soapFault(senderFault("ter:WellFormed", "", why));
    }
    // Name and namespace must both match, since GetServiceCapabilities exists in four namespaces.
    // A match at the wrong path only sets knownName, so that PullMessages sent to kEventPath is
    // told about the address and not that the operation is unknown.
    const Operation* op = nullptr;
    bool knownName = false;
    for (const Operation& o : kOperations) {
        if (request.operationName() != o.name || request.operationNamespace() != o.ns) continue;
        knownName = true;
        if (path == o.path) op = &o;
    }
    // This has to come before the login check, because the access class is read from the row
    // found.
    if (op == nullptr)
        return soapFault(actionNotSupported(knownName ? request.operationName() +
                                                            " is served at another address (GetServices lists them)"
                                                      : "operation '" + request.operationName() + "' of '" +
                                                            request.operationNamespace() + "' is not offered"));
    if (op->access != Access::PreAuth) {
        // With no users no login could succeed, so the answer is a plain 400 without a challenge
        // that would make clients ask for a password in vain.
        if (!m_auth.hasUsers())
            return soapFault(senderFault("ter:NotAuthorized", "",
                                         "no ONVIF user is set up on this device (--onvif-users FILE, or "
                                         "SENSORD_ONVIF_USER and SENSORD_ONVIF_PASSWORD)"));
        HttpLogin login{http.method, http.target, http.header("Authorization")};
        // The flag marks a Change operation, whose login may serve only once; a Read passes false.
        Authenticator::Result r = m_auth.check(request.token(), login, op->access == Access::Change, why);
        // Told apart from a wrong login: 503 with Retry-After asks the client to try again in a
        // second, not to change its password.
        if (r == Authenticator::Result::Full) {
            HttpAnswer a = soapFault(Fault{"env:Receiver", {"ter:Action"}, why});
            a.status = 503;
            a.headers.push_back({"Retry-After", "1"});
            return a;
        }
        if (r != Authenticator::Result::Accepted) {
            HttpAnswer a = soapFault(senderFault("ter:NotAuthorized", "", why));
            // Without a WS-Security token, HTTP digest may ask again.
            if (!request.token().present) {
                a.status = 401;
                // The stale flag tells a digest client that only its nonce was too old, so it can
                // retry with the new one without asking its user again.
                a.headers.push_back({"WWW-Authenticate", m_auth.challenge(r == Authenticator::Result::Stale)});
            }
            return a;
        }
    }
    try {
        HttpAnswer a;
        a.contentType = kSoapContentType;
        // The Call borrows the request, which ends with this function. A deferred body outlives
        // both, so it must not keep pointers into the request's tree.
        Call call{request, http.header("Host"), subscription, nullptr};
        std::string body = (this->*(op->handler))(call);
        // With a deferred body the returned text is dropped. Status 200 and the content type are
        // already settled, before the body exists.
        if (call.deferred)
            a.deferred = call.deferred;
        else
            a.body = envelope(body);
        return a;
    } catch (const Fault& fault) {
        return soapFault(fault);
    }
}

}  // namespace onvif
