// The Media service: one video source and a profile per stream, which
// clients need before they go on to the imaging service.
#include "Services.h"

namespace onvif {

namespace {

const char kSourceToken[] = "video_source_0";

// The index is the stream's place in the configured frame rates. Requests are matched by building
// these tokens again, so the format is decided here alone.
std::string profileToken(size_t i) { return "profile_" + std::to_string(i); }

std::string resolutionXml(const CameraInfo& info) {
    return "<tt:Resolution><tt:Width>" + std::to_string(info.width) + "</tt:Width><tt:Height>" +
           std::to_string(info.height) + "</tt:Height></tt:Resolution>";
}

// The same token is written into the configuration and compared in getVideoSourceConfiguration.
const char kSourceConfigToken[] = "video_source_config_0";

// Takes the same index as profileToken, so encoder i belongs to profile i.
std::string encoderToken(size_t i) { return "video_encoder_config_" + std::to_string(i); }

// Equal min and max tell the client that the value is fixed.
std::string range(const char* tag, int min, int max) {
    return std::string("<tt:") + tag + "><tt:Min>" + std::to_string(min) + "</tt:Min><tt:Max>" + std::to_string(max) +
           "</tt:Max></tt:" + tag + ">";
}

// The video source's one configuration, which every profile uses.
std::string sourceConfigXml(const CameraInfo& info, const char* tag) {
    // The use count is the number of profiles, one per frame rate, so two rates give 2. The caller
    // chooses the tag because the same body stands inside a profile and as a reply's own
    // configuration element. The bounds start at 0,0 and cover the whole picture.
    return std::string("<") + tag + " token=\"" + kSourceConfigToken +
           "\"><tt:Name>Video source</tt:Name><tt:UseCount>" + std::to_string(info.frameRates.size()) +
           "</tt:UseCount><tt:SourceToken>" + kSourceToken + "</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"" +
           std::to_string(info.width) + "\" height=\"" + std::to_string(info.height) + "\"/></" + tag + ">";
}

// The encoder of profile i: the stream as its encoder makes it while one
// is served, else the video module's stream.
std::string encoderConfigXml(const CameraInfo& info, const StreamInfo* stream, size_t i, const char* tag) {
    std::string n = std::to_string(i);
    // A null stream means that none is served, and i must then be below the number of frame rates.
    // While one is served its values go into every profile, so those differ only in token and
    // name.
    int fps = stream != nullptr ? stream->fps : info.frameRates[i];
    int width = stream != nullptr ? stream->width : info.width,
        height = stream != nullptr ? stream->height : info.height;
    // Without a stream the bitrate is a fixed figure and the key frame distance is two seconds of
    // frames: 25 fps gives 50.
    int bitrate = stream != nullptr ? stream->bitrateKbps : 4096, gov = stream != nullptr ? stream->govLength : fps * 2;
    int timeout = stream != nullptr ? stream->sessionTimeoutSeconds : 60;
    // Only numbers, fixed tokens and literals go in, so nothing needs escaping. The timeout is
    // written as an XML duration: 60 becomes PT60S.
    return std::string("<") + tag + " token=\"" + encoderToken(i) + "\"><tt:Name>Encoder " + n +
           "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>" +
           std::to_string(width) + "</tt:Width><tt:Height>" + std::to_string(height) +
           "</tt:Height></tt:Resolution><tt:Quality>5</tt:Quality><tt:RateControl><tt:FrameRateLimit>" +
           std::to_string(fps) + "</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>" +
           std::to_string(bitrate) + "</tt:BitrateLimit></tt:RateControl><tt:H264><tt:GovLength>" +
           std::to_string(gov) + "</tt:GovLength><tt:H264Profile>" + (stream != nullptr ? "Baseline" : "Main") +
           "</tt:H264Profile></tt:H264>"
           "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></"
           "tt:Address><tt:Port>0</tt:Port><tt:TTL>0</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
           "<tt:SessionTimeout>PT" +
           std::to_string(timeout) + "S</tt:SessionTimeout></" + tag + ">";
}

std::string profileXml(const CameraInfo& info, const StreamInfo* stream, size_t i, const char* tag) {
    // Marked fixed, which tells clients that the profile cannot be deleted. The source
    // configuration goes before the encoder's, the order the ONVIF schema sets for a profile.
    return std::string("<") + tag + " token=\"" + profileToken(i) + "\" fixed=\"true\"><tt:Name>Stream " +
           std::to_string(i) + "</tt:Name>" + sourceConfigXml(info, "tt:VideoSourceConfiguration") +
           encoderConfigXml(info, stream, i, "tt:VideoEncoderConfiguration") + "</" + tag + ">";
}

std::string mediaUriXml(const std::string& uri) {
    // Escaped because a URI may hold an ampersand, which would break the reply's XML. The two
    // false flags tell the client that it may keep the URI after a connection or a reboot.
    return "<trt:MediaUri><tt:Uri>" + escapeXml(uri) +
           "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false</"
           "tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout></trt:MediaUri>";
}

}  // namespace

std::string Services::getProfiles(const Call& call) {
    CameraInfo info = m_camera.info();
    StreamInfo stream;
    // Asked once for the whole reply, so all profiles describe the same stream. When none is
    // served the profiles are still listed, with the video module's values, and clients can go on
    // to the imaging service.
    bool served = m_camera.stream(call.host, stream);
    std::string out = "<trt:GetProfilesResponse>";
    for (size_t i = 0; i < info.frameRates.size(); ++i)
        out += profileXml(info, served ? &stream : nullptr, i, "trt:Profiles");
    return out + "</trt:GetProfilesResponse>";
}

std::string Services::getProfile(const Call& call) {
    CameraInfo info = m_camera.info();
    StreamInfo stream;
    bool served = m_camera.stream(call.host, stream);
    std::string token = textOf(firstChild(call.operation(), kNsMedia, "ProfileToken"));
    // The token is compared with each one that exists and never parsed. So "profile_01" or an
    // index past the end simply matches nothing and ends in the fault.
    for (size_t i = 0; i < info.frameRates.size(); ++i)
        if (token == profileToken(i))
            return "<trt:GetProfileResponse>" + profileXml(info, served ? &stream : nullptr, i, "trt:Profile") +
                   "</trt:GetProfileResponse>";
    throw invalidArg("ter:NoProfile", "no profile '" + token + "'");
}

std::string Services::getVideoSources(const Call&) {
    CameraInfo info = m_camera.info();
    // The first stream's rate stands for the source; the test keeps an empty list from being
    // indexed.
    int fps = info.frameRates.empty() ? 25 : info.frameRates[0];
    return std::string("<trt:GetVideoSourcesResponse><trt:VideoSources token=\"") + kSourceToken + "\"><tt:Framerate>" +
           std::to_string(fps) + "</tt:Framerate>" + resolutionXml(info) +
           "</trt:VideoSources></trt:GetVideoSourcesResponse>";
}

// The stream served now; a fault while none is.
StreamInfo Services::streamNow(const Call& call) const {
    // For the replies that make no sense without a running stream: the two URIs and the encoder
    // options. The profile and encoder configuration replies ask the camera themselves, because
    // they have values to fall back on.
    StreamInfo stream;
    if (!m_camera.stream(call.host, stream))
        throw Fault{"env:Receiver", {"ter:Action", "ter:NoStreaming"}, "no stream is served (it needs ONVIF users)"};
    return stream;
}

// Tells only whether the profile exists, not which one it is: the callers go on to the one served
// stream whatever the index.
void Services::checkProfile(const std::string& token) {
    CameraInfo info = m_camera.info();
    for (size_t i = 0; i < info.frameRates.size(); ++i)
        if (token == profileToken(i)) return;
    throw invalidArg("ter:NoProfile", "no profile '" + token + "'");
}

// RTP unicast, over RTSP (its TCP or UDP transport); not multicast, not
// tunnelled through HTTP.
std::string Services::getStreamUri(const Call& call) {
    // The profile is checked first, then the transport, and the stream is asked for last. A wrong
    // request is thus reported as the client's error even while no stream is served.
    checkProfile(textOf(firstChild(call.operation(), kNsMedia, "ProfileToken")));
    xmlNodePtr setup = firstChild(call.operation(), kNsMedia, "StreamSetup");
    std::string kind = textOf(firstChild(setup, kNsSchema, "Stream"));
    std::string protocol = textOf(firstChild(firstChild(setup, kNsSchema, "Transport"), kNsSchema, "Protocol"));
    // The match is exact, case included. RTSP, UDP and TCP all lead to the same URI; HTTP, or a
    // missing Stream or Protocol, is refused, and the fault repeats what was asked.
    if (kind != "RTP-Unicast" || (protocol != "RTSP" && protocol != "UDP" && protocol != "TCP"))
        throw invalidArg("ter:InvalidStreamSetup",
                         "only RTP-Unicast over RTSP is served, not " + kind + " over " + protocol);
    return "<trt:GetStreamUriResponse>" + mediaUriXml(streamNow(call).rtspUri) + "</trt:GetStreamUriResponse>";
}

std::string Services::getSnapshotUri(const Call& call) {
    // An unknown profile is reported before the lack of a stream, as in getStreamUri.
    checkProfile(textOf(firstChild(call.operation(), kNsMedia, "ProfileToken")));
    return "<trt:GetSnapshotUriResponse>" + mediaUriXml(streamNow(call).snapshotUri) + "</trt:GetSnapshotUriResponse>";
}

std::string Services::getVideoEncoderConfigurations(const Call& call) {
    CameraInfo info = m_camera.info();
    StreamInfo stream;
    bool served = m_camera.stream(call.host, stream);
    std::string out = "<trt:GetVideoEncoderConfigurationsResponse>";
    // One configuration per frame rate, built as in the profiles, so a client sees the same values
    // by either way.
    for (size_t i = 0; i < info.frameRates.size(); ++i)
        out += encoderConfigXml(info, served ? &stream : nullptr, i, "trt:Configurations");
    return out + "</trt:GetVideoEncoderConfigurationsResponse>";
}

std::string Services::getVideoEncoderConfiguration(const Call& call) {
    CameraInfo info = m_camera.info();
    StreamInfo stream;
    bool served = m_camera.stream(call.host, stream);
    std::string token = textOf(firstChild(call.operation(), kNsMedia, "ConfigurationToken"));
    // Matched by rebuilding each token, as profiles are; a configuration token that fits none ends
    // in the fault.
    for (size_t i = 0; i < info.frameRates.size(); ++i)
        if (token == encoderToken(i))
            return "<trt:GetVideoEncoderConfigurationResponse>" +
                   encoderConfigXml(info, served ? &stream : nullptr, i, "trt:Configuration") +
                   "</trt:GetVideoEncoderConfigurationResponse>";
    throw invalidArg("ter:NoConfig", "no video encoder configuration '" + token + "'");
}

// What the encoder can be set to: exactly what it does (it takes no Set).
std::string Services::getVideoEncoderConfigurationOptions(const Call& call) {
    CameraInfo info = m_camera.info();
    xmlNodePtr config = firstChild(call.operation(), kNsMedia, "ConfigurationToken");
    xmlNodePtr profile = firstChild(call.operation(), kNsMedia, "ProfileToken");
    // Both tokens are optional and are checked only when present. They do not change the answer,
    // since all profiles share one encoder.
    if (profile != nullptr) checkProfile(textOf(profile));
    if (config != nullptr) {
        bool known = false;
        for (size_t i = 0; i < info.frameRates.size(); ++i) known = known || textOf(config) == encoderToken(i);
        if (!known) throw invalidArg("ter:NoConfig", "no video encoder configuration '" + textOf(config) + "'");
    }
    // A fault while no stream is served: the limits below are that stream's own values, with no
    // fallback.
    StreamInfo s = streamNow(call);
    // Each range has equal ends: a stream at 15 fps offers 15 to 15. Quality 5, interval 1 and
    // Baseline repeat what encoderConfigXml reports for a served stream, and the two must stay in
    // step.
    return "<trt:GetVideoEncoderConfigurationOptionsResponse><trt:Options>" + range("QualityRange", 5, 5) +
           "<tt:H264><tt:ResolutionsAvailable><tt:Width>" + std::to_string(s.width) + "</tt:Width><tt:Height>" +
           std::to_string(s.height) + "</tt:Height></tt:ResolutionsAvailable>" +
           range("GovLengthRange", s.govLength, s.govLength) + range("FrameRateRange", s.fps, s.fps) +
           range("EncodingIntervalRange", 1, 1) +
           "<tt:H264ProfilesSupported>Baseline</tt:H264ProfilesSupported></tt:H264></trt:Options>"
           "</trt:GetVideoEncoderConfigurationOptionsResponse>";
}

// The request is not looked at, since there is one configuration and it takes no token.
std::string Services::getVideoSourceConfigurations(const Call&) {
    return "<trt:GetVideoSourceConfigurationsResponse>" + sourceConfigXml(m_camera.info(), "trt:Configurations") +
           "</trt:GetVideoSourceConfigurationsResponse>";
}

std::string Services::getVideoSourceConfiguration(const Call& call) {
    std::string token = textOf(firstChild(call.operation(), kNsMedia, "ConfigurationToken"));
    // Checked before the camera is asked, since only one token can match.
    if (token != kSourceConfigToken) throw invalidArg("ter:NoConfig", "no video source configuration '" + token + "'");
    return "<trt:GetVideoSourceConfigurationResponse>" + sourceConfigXml(m_camera.info(), "trt:Configuration") +
           "</trt:GetVideoSourceConfigurationResponse>";
}

}  // namespace onvif
