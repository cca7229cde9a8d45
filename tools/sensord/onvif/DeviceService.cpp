// The Device service: the clock, the services and their addresses, what
// the device is.
#include <time.h>

#include "Services.h"

namespace onvif {

namespace {

// The URL is escaped as a whole because host comes in with the call and the callers paste the
// result straight into element text. No port is added here, so one that clients need has to be
// part of host already.
std::string address(const std::string& host, const char* path) { return escapeXml("http://" + host + path); }

// struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is written as
// Year 2024, Month 1. The numbers are not padded: 09:05:07 becomes Hour 9, Minute 5, Second 7. The
// time goes before the date.
std::string dateTimeXml(const struct tm& t) {
    return "<tt:Time>" + element("tt:Hour", std::to_string(t.tm_hour)) +
           element("tt:Minute", std::to_string(t.tm_min)) + element("tt:Second", std::to_string(t.tm_sec)) +
           "</tt:Time><tt:Date>" + element("tt:Year", std::to_string(t.tm_year + 1900)) +
           element("tt:Month", std::to_string(t.tm_mon + 1)) + element("tt:Day", std::to_string(t.tm_mday)) +
           "</tt:Date>";
}

// Both on and off carry their own quotation marks, so the literals around them must not add any.
// They are opposites because DiscoveryNotSupported states the negative: a discoverable camera gets
// DiscoveryResolve="true", DiscoveryBye="true" and DiscoveryNotSupported="false".
std::string deviceCapabilities(bool discoverable) {
    const char* on = discoverable ? "\"true\"" : "\"false\"";
    const char* off = discoverable ? "\"false\"" : "\"true\"";
    return std::string(
               "<tds:Network IPFilter=\"false\" ZeroConfiguration=\"false\" IPVersion6=\"false\" "
               "DynDNS=\"false\"/><tds:Security UsernameToken=\"true\" HttpDigest=\"true\"/>"
               "<tds:System DiscoveryResolve=") +
           on + " DiscoveryBye=" + on +
           " RemoteDiscovery=\"false\" SystemBackup=\"false\" SystemLogging=\"false\" DiscoveryNotSupported=" + off +
           " NetworkConfigNotSupported=\"true\" UserConfigNotSupported=\"true\"/>";
}
// Snapshots and RTP over RTSP (its own TCP connection too) while the
// stream is served.
std::string mediaCapabilities(bool streaming) {
    // Unlike the values in deviceCapabilities, this one has no quotation marks; the literals
    // around it supply them. NoRTSPStreaming is the inverse: with streaming true the answer has
    // SnapshotUri="true", RTP_RTSP_TCP="true" and NoRTSPStreaming="false".
    const char* served = streaming ? "true" : "false";
    return std::string("<trt:Capabilities SnapshotUri=\"") + served +
           "\"><trt:ProfileCapabilities MaximumNumberOfProfiles=\"4\"/>"
           "<trt:StreamingCapabilities RTPMulticast=\"false\" RTP_TCP=\"false\" RTP_RTSP_TCP=\"" +
           served + "\" NoRTSPStreaming=\"" + (streaming ? "false" : "true") + "\"/></trt:Capabilities>";
}

// The text starts with a space because both users append it directly to the element name
// "<timg:Capabilities".
std::string imagingCapabilitiesAttributes() {
    return " ImageStabilization=\"true\" Presets=\"true\" AdaptablePreset=\"false\"";
}

}  // namespace

// The zone is declared as UTC0, so the UTC and the local time are the same value, taken from a
// single reading of m_utcNow. gmtime_r writes into the caller's struct and so avoids the static
// buffer that gmtime shares between threads.
std::string Services::getSystemDateAndTime(const Call&) {
    time_t now = m_utcNow();
    struct tm utc;
    gmtime_r(&now, &utc);
    return "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
           "<tt:DateTimeType>Manual</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
           "<tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone><tt:UTCDateTime>" +
           dateTimeXml(utc) + "</tt:UTCDateTime><tt:LocalDateTime>" + dateTimeXml(utc) +
           "</tt:LocalDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
}

// Collects the wanted categories into flags first and writes the sections afterwards. The sections
// therefore come out in the fixed order whatever the order of the request, and a category named
// twice still gives one section. An unknown name throws a Fault before any output is built, even
// when "All" stands next to it.
std::string Services::getCapabilities(const Call& call) {
    std::vector<std::string> asked;
    for (xmlNodePtr c : children(call.operation(), kNsDevice, "Category")) asked.push_back(textOf(c));
    // A request without a Category is treated like "All".
    bool all = asked.empty();
    bool device = false, imaging = false, media = false, events = false;
    for (const std::string& a : asked) {
        if (a == "All")
            all = true;
        else if (a == "Device")
            device = true;
        else if (a == "Imaging")
            imaging = true;
        else if (a == "Media")
            media = true;
        else if (a == "Events")
            events = true;
        else
            throw Fault{"env:Receiver",
                        {"ter:ActionNotSupported", "ter:NoSuchService"},
                        "this device has no " + a + " service"};
    }
    // The call to m_camera.stream needs this argument, but just its bool result is used here, to
    // tell whether RTSP is offered.
    StreamInfo stream;
    std::string out = "<tds:GetCapabilitiesResponse><tds:Capabilities>";
    if (all || device) out += "<tt:Device><tt:XAddr>" + address(call.host, kDevicePath) + "</tt:XAddr></tt:Device>";
    // The schema's order: Device, Events, Imaging, Media.
    if (all || events)
        out += "<tt:Events><tt:XAddr>" + address(call.host, kEventPath) +
               "</tt:XAddr><tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
               "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
               "<tt:WSPausableSubscriptionManagerInterfaceSupport>false</"
               "tt:WSPausableSubscriptionManagerInterfaceSupport></tt:Events>";
    if (all || imaging) out += "<tt:Imaging><tt:XAddr>" + address(call.host, kImagingPath) + "</tt:XAddr></tt:Imaging>";
    if (all || media)
        out += "<tt:Media><tt:XAddr>" + address(call.host, kMediaPath) +
               "</tt:XAddr><tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>false</"
               "tt:RTP_TCP><tt:RTP_RTSP_TCP>" +
               std::string(m_camera.stream(call.host, stream) ? "true" : "false") +
               "</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>";
    return out + "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

// Capabilities are included for the exact text "true". The list of services and their order are
// the same either way.
std::string Services::getServices(const Call& call) {
    bool withCapabilities = textOf(firstChild(call.operation(), kNsDevice, "IncludeCapability")) == "true";
    // One row of the answer. capabilities holds a complete element in the service's own namespace,
    // not just attributes, and is a string because it is put together at run time, while ns and
    // path point to constants.
    struct Entry {
        const char* ns;
        const char* path;
        std::string capabilities;
        int major, minor;
    };
    StreamInfo stream;
    // The table is built anew for each call, so discoverability and streaming are current, and the
    // camera is asked even when the capabilities are then left out. MaxPullPoints is taken from
    // the broker's constant, so the advertised limit follows a change there. The events row
    // declares its tev prefix itself; the other prefixes must be bound by the enclosing envelope.
    const Entry entries[] = {
        {kNsDevice, kDevicePath,
         std::string("<tds:Capabilities>") + deviceCapabilities(m_camera.discoverable()) + "</tds:Capabilities>", 2,
         60},
        {kNsMedia, kMediaPath, mediaCapabilities(m_camera.stream(call.host, stream)), 2, 60},
        {kNsImaging, kImagingPath, "<timg:Capabilities" + imagingCapabilitiesAttributes() + "/>", 2, 60},
        {kNsEvents, kEventPath,
         "<tev:Capabilities xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" WSSubscriptionPolicySupport=\"false\" "
         "WSPausableSubscriptionManagerInterfaceSupport=\"false\" MaxNotificationProducers=\"0\" MaxPullPoints=\"" +
             std::to_string(EventBroker::kMaxSubscriptions) + "\" PersistentNotificationStorage=\"false\"/>",
         2, 60},
    };
    std::string out = "<tds:GetServicesResponse>";
    for (const Entry& e : entries) {
        out += "<tds:Service><tds:Namespace>" + std::string(e.ns) + "</tds:Namespace><tds:XAddr>" +
               address(call.host, e.path) + "</tds:XAddr>";
        // This outer element is the Device service's container; the service's own Capabilities
        // element sits inside it, so the device row has two nested tds:Capabilities.
        if (withCapabilities) out += "<tds:Capabilities>" + e.capabilities + "</tds:Capabilities>";
        out += "<tds:Version><tt:Major>" + std::to_string(e.major) + "</tt:Major><tt:Minor>" + std::to_string(e.minor) +
               "</tt:Minor></tds:Version></tds:Service>";
    }
    return out + "</tds:GetServicesResponse>";
}

// Uses the same helper as the device row of getServices, so the two answers cannot disagree about
// discovery.
std::string Services::getDeviceServiceCapabilities(const Call&) {
    return "<tds:GetServiceCapabilitiesResponse><tds:Capabilities>" + deviceCapabilities(m_camera.discoverable()) +
           "</tds:Capabilities></tds:GetServiceCapabilitiesResponse>";
}

// mediaCapabilities returns the whole trt:Capabilities element, so nothing is wrapped around it
// here, unlike in the Device and Imaging versions.
std::string Services::getMediaServiceCapabilities(const Call& call) {
    StreamInfo stream;
    return "<trt:GetServiceCapabilitiesResponse>" + mediaCapabilities(m_camera.stream(call.host, stream)) +
           "</trt:GetServiceCapabilitiesResponse>";
}

std::string Services::getImagingServiceCapabilities(const Call&) {
    return "<timg:GetServiceCapabilitiesResponse><timg:Capabilities" + imagingCapabilitiesAttributes() +
           "/></timg:GetServiceCapabilitiesResponse>";
}

// The manufacturer is a fixed text; the other four fields come from one CameraInfo, so they belong
// to the same reading.
std::string Services::getDeviceInformation(const Call&) {
    CameraInfo info = m_camera.info();
    return "<tds:GetDeviceInformationResponse>" + element("tds:Manufacturer", "sensord") +
           element("tds:Model", info.model) + element("tds:FirmwareVersion", info.firmware) +
           element("tds:SerialNumber", info.serialNumber) + element("tds:HardwareId", info.hardwareId) +
           "</tds:GetDeviceInformationResponse>";
}

}  // namespace onvif
