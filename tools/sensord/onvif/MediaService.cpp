// The Media service: one video source and a profile per stream, which
// clients need before they go on to the imaging service.
#include "Services.h"

namespace onvif {

namespace {

// The Imaging service accepts this token and no other, so the two must stay equal.
const char kSourceToken[] = "video_source_0";

// The index is the stream's place in frameRates, counted from 0. getProfile() finds a profile by
// building these tokens again.
std::string profileToken(size_t i) { return "profile_" + std::to_string(i); }

// One size for the source and for every encoder; it does not vary by stream.
std::string resolutionXml(const CameraInfo& info) {
    return "<tt:Resolution><tt:Width>" + std::to_string(info.width) + "</tt:Width><tt:Height>" +
           std::to_string(info.height) + "</tt:Height></tt:Resolution>";
}

// The tag comes with its prefix because the list and the single answer name the element
// differently.
std::string profileXml(const CameraInfo& info, size_t i, const char* tag) {
    std::string n = std::to_string(i);
    // Not checked here: i must be below frameRates.size(), which both callers ensure by their
    // loops.
    int fps = info.frameRates[i];
    // All profiles share one source configuration, so its use count is the number of streams,
    // while each encoder configuration has its own token and a count of 1. Size and frame rate
    // come from the camera; quality, bitrate and multicast are fixed text. GovLength is two
    // seconds of frames: 50 at 25 a second.
    return std::string("<") + tag + " token=\"" + profileToken(i) + "\" fixed=\"true\"><tt:Name>Stream " + n +
           "</tt:Name>"
           "<tt:VideoSourceConfiguration token=\"video_source_config_0\"><tt:Name>Video source</tt:Name>"
           "<tt:UseCount>" +
           std::to_string(info.frameRates.size()) + "</tt:UseCount><tt:SourceToken>" + kSourceToken +
           "</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"" + std::to_string(info.width) + "\" height=\"" +
           std::to_string(info.height) +
           "\"/></tt:VideoSourceConfiguration>"
           "<tt:VideoEncoderConfiguration token=\"video_encoder_config_" +
           n + "\"><tt:Name>Encoder " + n + "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding>" +
           resolutionXml(info) + "<tt:Quality>5</tt:Quality><tt:RateControl><tt:FrameRateLimit>" + std::to_string(fps) +
           "</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>4096</"
           "tt:BitrateLimit></tt:RateControl><tt:H264><tt:GovLength>" +
           std::to_string(fps * 2) +
           "</tt:GovLength><tt:H264Profile>Main</tt:H264Profile></tt:H264>"
           "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></"
           "tt:Address><tt:Port>0</tt:Port><tt:TTL>0</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
           "<tt:SessionTimeout>PT60S</tt:SessionTimeout></tt:VideoEncoderConfiguration></" +
           tag + ">";
}

}  // namespace

std::string Services::getProfiles(const Call&) {
    // Read once, so the loop's bound and the profiles come from the same state. Without streams
    // the response is empty.
    CameraInfo info = m_camera.info();
    std::string out = "<trt:GetProfilesResponse>";
    for (size_t i = 0; i < info.frameRates.size(); ++i) out += profileXml(info, i, "trt:Profiles");
    return out + "</trt:GetProfilesResponse>";
}

std::string Services::getProfile(const Call& call) {
    CameraInfo info = m_camera.info();
    std::string token = textOf(firstChild(call.operation(), kNsMedia, "ProfileToken"));
    // Compared with the tokens as built, not parsed to a number, so "profile_01" does not pass for
    // "profile_1".
    for (size_t i = 0; i < info.frameRates.size(); ++i)
        if (token == profileToken(i))
            return "<trt:GetProfileResponse>" + profileXml(info, i, "trt:Profile") + "</trt:GetProfileResponse>";
    throw invalidArg("ter:NoProfile", "no profile '" + token + "'");
}

std::string Services::getVideoSources(const Call&) {
    CameraInfo info = m_camera.info();
    // The first stream's rate stands for the source; with no streams there is none to index, and
    // 25 is reported.
    int fps = info.frameRates.empty() ? 25 : info.frameRates[0];
    return std::string("<trt:GetVideoSourcesResponse><trt:VideoSources token=\"") + kSourceToken + "\"><tt:Framerate>" +
           std::to_string(fps) + "</tt:Framerate>" + resolutionXml(info) +
           "</trt:VideoSources></trt:GetVideoSourcesResponse>";
}

}  // namespace onvif
