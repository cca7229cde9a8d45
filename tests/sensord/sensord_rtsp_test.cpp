// sensord's RTSP stream through clients nobody here wrote: Debian's
// ffprobe reads what the stream is, ffmpeg decodes its frames while the
// settings reach the simulated library through the API.
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "JpegDecode.h"
#include "SensorTestSupport.h"
#include "SensordProcess.h"

using nlohmann::json;

namespace {

const char kTokenHeader[] = "X-Sensord-Token";
const int kBrightness = 34, kMirror = 2384, kDayNightMode = 144, kWbMode = 768;
const int kWidth = 640, kHeight = 360;

// Runs a command (bounded by timeout(1)); its standard output and status.
int run(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    return pclose(p);
}

class SensordRtspTest : public SensordTest {
protected:
    void TearDown() override {
        m_client.reset();
        SensordTest::TearDown();
    }

    void startDaemon() {
        std::string users = root() + "/onvif-users";
        {
            std::ofstream f(users);
            f << "viewer:" << kPassword << "\n";
        }
        chmod(users.c_str(), 0600);
        ASSERT_TRUE(launchDaemon({"--onvif-users", users}));
        ASSERT_TRUE(m_daemon->waitForStderr("serving rtsp://", 30000)) << m_daemon->stderrText();
        std::string text = m_daemon->stderrText();
        size_t at = text.find("serving rtsp://");
        m_uri = text.substr(at + 8, text.find('\n', at) - at - 8);
        m_client.reset(new httplib::Client("127.0.0.1", m_daemon->port()));
        m_client->set_read_timeout(20, 0);
        auto session = m_client->Get("/api/session");
        ASSERT_TRUE(session);
        m_token = json::parse(session->body).value("token", "");
    }

    // The URI with the login in it, as the clients take it.
    std::string withLogin(const std::string& user, const std::string& password) const {
        return "rtsp://" + user + ":" + password + "@" + m_uri.substr(7);
    }

    int set(int key, int value) {
        json body = {{"values", {{std::to_string(key), value}}}};
        auto r = m_client->Post("/api/params", {{kTokenHeader, m_token}}, body.dump(), "application/json");
        return r ? r->status : 0;
    }

    static constexpr const char* kPassword = "stream-Pass1";
    std::unique_ptr<httplib::Client> m_client;
    std::string m_token, m_uri;
};

DecodedImage frameOf(const std::string& rgb) {
    DecodedImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.rgb.assign(rgb.begin(), rgb.end());
    return image;
}

}  // namespace

// ffprobe finds one H.264 video stream of 640x360 at the video module's
// 25 frames a second, on loopback, behind a digest login.
TEST_F(SensordRtspTest, FfprobeReadsTheStreamBehindItsLogin) {
    startDaemon();
    EXPECT_EQ(0u, m_uri.find("rtsp://127.0.0.1:")) << m_uri;
    std::string out;
    int status = run("timeout 60 ffprobe -v error -rtsp_transport tcp -show_streams -of json '" +
                         withLogin("viewer", kPassword) + "' 2>&1",
                     out);
    ASSERT_EQ(0, status) << out;
    json report = json::parse(out, nullptr, false);
    ASSERT_TRUE(report.contains("streams")) << out;
    ASSERT_EQ(1u, report["streams"].size()) << out;
    const json& v = report["streams"][0];
    EXPECT_EQ("h264", v.value("codec_name", ""));
    EXPECT_EQ(kWidth, v.value("width", 0));
    EXPECT_EQ(kHeight, v.value("height", 0));
    EXPECT_EQ("25/1", v.value("r_frame_rate", ""));

    status = run("timeout 60 ffprobe -v error -rtsp_transport tcp '" + withLogin("viewer", "wrong") + "' 2>&1", out);
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, out.find("401")) << out;
    status = run("timeout 60 ffprobe -v error -rtsp_transport tcp '" + m_uri + "' 2>&1", out);
    EXPECT_NE(0, status) << "no stream without a login";
}

// On frames ffmpeg decodes from one session: brightness raises the mean
// luma within a second (25 frames), mirror swaps the halves, a value the
// library refuses changes nothing, night takes the colour away.
TEST_F(SensordRtspTest, DecodedFramesFollowTheSettings) {
    startDaemon();
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
    const int kSecond = 25;
    // One decoding thread: frame threads would hold back a frame each, as
    // many as the machine has cores, and the counts below are in frames.
    std::string command = "timeout 120 ffmpeg -v error -threads 1 -rtsp_transport tcp -i '" +
                          withLogin("viewer", kPassword) + "' -frames:v 140 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::vector<DecodedImage> frames;
    std::string frame(frameBytes, '\0');
    int brighterAt = 0, mirrorAt = 0, refusedAt = 0, nightAt = 0, refusedStatus = 0;
    while (fread(&frame[0], 1, frameBytes, p) == frameBytes) {
        frames.push_back(frameOf(frame));
        size_t n = frames.size();
        if (n == 10) {
            EXPECT_EQ(200, set(kBrightness, 90));
            brighterAt = static_cast<int>(n) + kSecond;
        } else if (n == static_cast<size_t>(brighterAt)) {
            EXPECT_EQ(200, set(kBrightness, 50));
            EXPECT_EQ(200, set(kMirror, 1));
            mirrorAt = static_cast<int>(n) + kSecond;
        } else if (n == static_cast<size_t>(mirrorAt)) {
            refusedStatus = set(kWbMode, 4);
            refusedAt = static_cast<int>(n) + kSecond;
        } else if (n == static_cast<size_t>(refusedAt)) {
            EXPECT_EQ(200, set(kDayNightMode, 2));
            nightAt = static_cast<int>(n) + kSecond;
        } else if (nightAt > 0 && n == static_cast<size_t>(nightAt)) {
            break;
        }
    }
    pclose(p);
    ASSERT_GT(nightAt, 0) << "ffmpeg decoded " << frames.size() << " frames";
    ASSERT_GE(frames.size(), static_cast<size_t>(nightAt));
    const DecodedImage& plain = frames[8];
    const DecodedImage& brighter = frames[brighterAt - 1];
    EXPECT_GT(brighter.luma(), plain.luma() + 20) << "brightness 90 within a second";
    const DecodedImage& mirrored = frames[mirrorAt - 1];
    ASSERT_GT(std::fabs(plain.luma(0, 0.5) - plain.luma(0.5, 1)), 3) << "the scene's halves differ";
    EXPECT_NEAR(plain.luma(0, 0.5), mirrored.luma(0.5, 1), 2.0);
    EXPECT_NEAR(plain.luma(0.5, 1), mirrored.luma(0, 0.5), 2.0);
    EXPECT_EQ(422, refusedStatus);
    const DecodedImage& refused = frames[refusedAt - 1];
    EXPECT_NEAR(mirrored.luma(), refused.luma(), 1.0) << "a refused value changes nothing";
    EXPECT_NEAR(mirrored.chroma(), refused.chroma(), 0.5) << "a refused value changes nothing";
    EXPECT_GT(plain.chroma(), 5);
    EXPECT_LT(frames[nightAt - 1].chroma(), 1.5) << "night is monochrome";
}

// GStreamer's own client: rtspsrc with the login decodes frames (openh264)
// of the scene, and without the right password gets none.
TEST_F(SensordRtspTest, GstreamerRtspsrcDecodesFrames) {
    startDaemon();
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight;
    auto pipeline = [&](const std::string& password) {
        return "timeout 60 gst-launch-1.0 -q rtspsrc location='" + m_uri + "' user-id=viewer user-pw=" + password +
               " protocols=tcp ! rtph264depay ! h264parse ! openh264dec ! videoconvert ! video/x-raw,format=GRAY8 "
               "! fdsink fd=1 2>/dev/null";
    };
    FILE* p = popen(pipeline(kPassword).c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string frame(frameBytes, '\0');
    int frames = 0;
    double luma = 0;
    while (frames < 10 && fread(&frame[0], 1, frameBytes, p) == frameBytes) {
        ++frames;
        luma = 0;
        for (unsigned char c : frame) luma += c;
        luma /= static_cast<double>(frameBytes);
    }
    pclose(p);
    EXPECT_EQ(10, frames);
    EXPECT_GT(luma, 30) << "a picture of the scene, not a black frame";
    std::string out;
    run(pipeline("wrong") + " | head -c 1 | wc -c", out);
    EXPECT_EQ("0\n", out) << "no frame without the right password";
}
