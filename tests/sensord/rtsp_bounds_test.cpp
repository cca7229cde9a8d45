// The RTSP server's bounds with Debian's ffmpeg as its clients: a viewer
// beyond the cap is refused while the first one watches.
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "Pipeline.h"
#include "RtspServer.h"
#include "iasim.h"

namespace {

int run(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    return pclose(p);
}

}  // namespace

TEST(RtspBounds, AViewerBeyondTheCapIsRefused) {
    iasim::reset();
    sensord::RtspSettings s;
    s.port = 0;
    s.width = 64;
    s.height = 36;
    s.maxViewers = 1;
    s.logins = {{"viewer", "pass-word1"}};
    sensord::RtspServer server(iapipe::drawnScene(64, 36), s);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    std::string uri = "rtsp://viewer:pass-word1@127.0.0.1:" + std::to_string(server.port()) + "/live";
    // The first viewer: once a frame is decoded it holds the one session.
    FILE* first = popen(("timeout 60 ffmpeg -v error -rtsp_transport tcp -i '" + uri +
                         "' -frames:v 400 -f rawvideo -pix_fmt gray - 2>/dev/null")
                            .c_str(),
                        "r");
    ASSERT_NE(nullptr, first);
    std::string frame(64 * 36, '\0');
    ASSERT_EQ(frame.size(), fread(&frame[0], 1, frame.size(), first)) << "the first viewer decodes frames";
    std::string out;
    int status = run("timeout 60 ffprobe -v error -rtsp_transport tcp '" + uri + "' 2>&1", out);
    EXPECT_NE(0, status) << out;
    EXPECT_NE(std::string::npos, out.find("503")) << out;
    pclose(first);
    server.stop();
}
