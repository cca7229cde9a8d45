// sensord's pictures from outside: the JPEG snapshot and the MJPEG live
// view, decoded, as settings reach the simulated library through the API.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "JpegDecode.h"
#include "SensorTestSupport.h"
#include "SensordProcess.h"

using nlohmann::json;

namespace {

const char kTokenHeader[] = "X-Sensord-Token";
// Keys of the library's settings, sent as text in the JSON body: set(kBrightness, 90) posts
// {"values":{"34":90}}.
const int kBrightness = 34, kSaturation = 2337, kMirror = 2384, kDayNightMode = 144, kWbMode = 768;

// Each test calls startDaemon first; until then there is no client and no token, and snapshot()
// and set() would use a null pointer.
class SensordVideoTest : public SensordTest {
protected:
    // The client goes before the base class tears down, so its connection does not outlive the
    // fixture's daemon.
    void TearDown() override {
        m_client.reset();
        SensordTest::TearDown();
    }

    // The client can only be made once the daemon runs, as its port comes from there. The
    // session's token is kept for the posts in set().
    void startDaemon() {
        ASSERT_TRUE(launchDaemon({}));
        m_client.reset(new httplib::Client("127.0.0.1", m_daemon->port()));
        m_client->set_read_timeout(20, 0);
        auto session = m_client->Get("/api/session");
        ASSERT_TRUE(session);
        m_token = json::parse(session->body).value("token", "");
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns an image. Without an answer the caller gets a default image.
    DecodedImage snapshot() {
        DecodedImage image;
        auto r = m_client->Get("/api/snapshot.jpg");
        EXPECT_TRUE(r);
        if (!r) return image;
        EXPECT_EQ(200, r->status);
        EXPECT_EQ("image/jpeg", r->get_header_value("Content-Type"));
        EXPECT_TRUE(decodeJpeg(r->body, image)) << "the snapshot is not a JPEG file";
        return image;
    }

    // Returns the HTTP status, or 0 when no answer came, which matches no status a test expects.
    int set(int key, int value) {
        json body = {{"values", {{std::to_string(key), value}}}};
        auto r = m_client->Post("/api/params", {{kTokenHeader, m_token}}, body.dump(), "application/json");
        return r ? r->status : 0;
    }

    std::unique_ptr<httplib::Client> m_client;
    std::string m_token;
};

}  // namespace

// The snapshot is a 1280x720 JPEG of the scene, made now.
TEST_F(SensordVideoTest, SnapshotIsAJpegOfTheScene) {
    startDaemon();
    DecodedImage image = snapshot();
    EXPECT_EQ(1280, image.width);
    EXPECT_EQ(720, image.height);
    EXPECT_GT(image.luma(), 30);
    EXPECT_GT(image.chroma(), 5) << "a colour picture by day";
}

// Settings act on the decoded picture as soon as the library has them:
// brightness raises the mean luma, saturation 0 and night take the colour
// away, mirror turns the halves around.
TEST_F(SensordVideoTest, SettingsActOnTheDecodedSnapshot) {
    startDaemon();
    DecodedImage before = snapshot();
    ASSERT_EQ(200, set(kBrightness, 90));
    DecodedImage brighter = snapshot();
    EXPECT_GT(brighter.luma(), before.luma() + 20) << "brightness 90";
    // Each setting is put back before the next is tried, so that a later difference has one cause.
    ASSERT_EQ(200, set(kBrightness, 50));

    ASSERT_EQ(200, set(kSaturation, 0));
    EXPECT_LT(snapshot().chroma(), 1.5) << "saturation 0";
    ASSERT_EQ(200, set(kSaturation, 50));

    ASSERT_EQ(200, set(kDayNightMode, 2));
    DecodedImage night = snapshot();
    EXPECT_LT(night.chroma(), 1.5) << "night is monochrome";
    ASSERT_EQ(200, set(kDayNightMode, 1));
    EXPECT_GT(snapshot().chroma(), before.chroma() * 0.8) << "day brings the colour back";

    // Taken anew after the resets, so the mirror check does not depend on the picture being
    // exactly what it was at the start.
    DecodedImage plain = snapshot();
    // Without this the mirror check could pass on an unmirrored picture. With halves of 100 and
    // 104, an unmirrored picture misses both comparisons below by 4, well over the 1.5 allowed.
    ASSERT_GT(std::fabs(plain.luma(0, 0.5) - plain.luma(0.5, 1)), 3) << "the scene's halves differ";
    ASSERT_EQ(200, set(kMirror, 1));
    DecodedImage mirrored = snapshot();
    EXPECT_NEAR(plain.luma(0, 0.5), mirrored.luma(0.5, 1), 1.5);
    EXPECT_NEAR(plain.luma(0.5, 1), mirrored.luma(0, 0.5), 1.5);
}

// A value outside the range the simulated library reports (white balance
// 4; its range is 0..3) is refused and never reaches the picture.
TEST_F(SensordVideoTest, AValueTheLibraryRefusesChangesNothing) {
    startDaemon();
    DecodedImage before = snapshot();
    // Marks the journal's end before the post, so the search below sees only what this request
    // caused.
    size_t from = journalSize();
    json body = {{"values", {{std::to_string(kWbMode), 4}}}};
    auto r = m_client->Post("/api/params", {{kTokenHeader, m_token}}, body.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(422, r->status) << r->body;
    EXPECT_TRUE(journalSince(from, "KEY_WB_MODE, set, 4) = 0").empty()) << "the library never took it";
    DecodedImage after = snapshot();
    EXPECT_NEAR(before.luma(), after.luma(), 0.5);
    EXPECT_NEAR(before.chroma(), after.chroma(), 0.3);
    // The mean luma is the same for a picture and its mirror image, but the signed difference of
    // the halves is not: 100 and 110 give -10, swapped they give 10.
    EXPECT_NEAR(before.luma(0, 0.5) - before.luma(0.5, 1), after.luma(0, 0.5) - after.luma(0.5, 1), 0.5);
    // The same picture measures apart once a value does reach the library.
    ASSERT_EQ(200, set(kWbMode, 3));
    ASSERT_EQ(200, set(770, 255));  // red gain
    // The change asked for is well above the 0.3 allowed for chroma earlier, and counts in either
    // direction.
    EXPECT_GT(std::fabs(snapshot().chroma() - before.chroma()), 2) << "a value that arrives does show";
}

// The live view is multipart/x-mixed-replace, each part a JPEG of its
// length, and follows the settings.
TEST_F(SensordVideoTest, LiveViewIsAnMjpegStreamOfTheSettings) {
    startDaemon();
    ASSERT_EQ(200, set(kBrightness, 90));
    std::string type, buffer;
    std::vector<DecodedImage> frames;
    // Looked at only when data arrives; a silent stream is ended by the client's read timeout of
    // 20 s instead.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto r = m_client->Get(
        "/api/live.mjpg",
        [&](const httplib::Response& res) {
            type = res.get_header_value("Content-Type");
            return true;
        },
        [&](const char* data, size_t n) {
            // Data arrives in pieces that need not match the parts, so the buffer keeps an
            // unfinished part for the next call, and the loop takes out as many whole parts as are
            // there.
            buffer.append(data, n);
            for (;;) {
                size_t head = buffer.find("\r\n\r\n");
                if (head == std::string::npos) break;
                std::string fields = buffer.substr(0, head);
                // Holds at position 0 only because each finished part is erased to its last byte;
                // stray bytes between parts would fail it.
                EXPECT_EQ(0u, fields.find("--sensordframe\r\nContent-Type: image/jpeg\r\nContent-Length: ")) << fields;
                size_t at = fields.find("Content-Length: ");
                if (at == std::string::npos) return false;
                // 16 is the length of "Content-Length: ", so the number is read from just behind
                // it.
                size_t length = std::strtoul(fields.c_str() + at + 16, nullptr, 10);
                // A part is its fields, 4 bytes of blank line, the JPEG and a closing CRLF. With
                // 70 bytes of fields and a length of 1000, that is 1076 bytes before it is
                // decoded.
                if (buffer.size() < head + 4 + length + 2) break;
                DecodedImage image;
                EXPECT_TRUE(decodeJpeg(buffer.substr(head + 4, length), image));
                frames.push_back(image);
                buffer.erase(0, head + 4 + length + 2);
            }
            // Returning false is how the receiver ends a stream that has no end of its own. Get
            // then reports a cancelled request, so the test judges the type and the frames
            // instead.
            return frames.size() < 3 && std::chrono::steady_clock::now() < deadline;
        });
    EXPECT_EQ("multipart/x-mixed-replace; boundary=sensordframe", type);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(640, frames[2].width);
    EXPECT_EQ(360, frames[2].height);
    // The snapshot and the live frame differ in size, so they are compared by mean luma and not
    // pixel by pixel.
    DecodedImage still = snapshot();
    EXPECT_NEAR(still.luma(), frames[2].luma(), 6) << "the live view shows brightness 90 as the snapshot does";
}

// Four viewers at most: a fifth is refused with its reason while they
// watch, and is let in once one has gone.
TEST_F(SensordVideoTest, LiveViewersAreBounded) {
    startDaemon();
    // Plain sockets, because a Get on the client would block for as long as the stream runs, and
    // four have to stay open together. The caller owns the descriptor returned.
    auto openViewer = [&]() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_daemon->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval t = {20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
        EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
        std::string get =
            "GET /api/live.mjpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_daemon->port()) + "\r\n\r\n";
        EXPECT_EQ(static_cast<ssize_t>(get.size()), send(fd, get.data(), get.size(), 0));
        // Watching once the first part of the stream is here.
        std::string got;
        char buf[4096];
        ssize_t n;
        // Waiting for the first boundary makes sure the server is already streaming to this viewer
        // before the next one asks. A timeout, error or close ends the loop too, and the status
        // check then judges what came.
        while (got.find("--sensordframe") == std::string::npos && (n = recv(fd, buf, sizeof(buf), 0)) > 0)
            got.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(0u, got.find("HTTP/1.1 200")) << got.substr(0, 200);
        return fd;
    };
    std::vector<int> viewers;
    for (int i = 0; i < 4; ++i) viewers.push_back(openViewer());
    auto fifth = m_client->Get("/api/live.mjpg");
    ASSERT_TRUE(fifth);
    EXPECT_EQ(503, fifth->status);
    EXPECT_NE(std::string::npos, fifth->body.find("too many live viewers")) << fifth->body;
    close(viewers.back());
    // Taken off the list as well: its number may be given to a later socket, and the closing loop
    // at the end must not close it twice.
    viewers.pop_back();
    // The server notices the closed viewer when it next writes to it.
    bool admitted = false;
    // Up to 100 tries with 100 ms after each refusal, so about 10 s of pauses at most.
    for (int attempt = 0; attempt < 100 && !admitted; ++attempt) {
        // Not openViewer(), whose expectations would fail the test on a refusal, which is a normal
        // outcome here until the place is free.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_daemon->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval t = {20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        std::string get =
            "GET /api/live.mjpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_daemon->port()) + "\r\n\r\n";
        send(fd, get.data(), get.size(), 0);
        // Zeroed, and read one byte short, so that the text is always terminated for std::string.
        char buf[64] = {};
        ssize_t n = recv(fd, buf, sizeof(buf) - 1, 0);
        admitted = n > 0 && std::string(buf).find("HTTP/1.1 200") == 0;
        if (admitted)
            viewers.push_back(fd);
        else
            close(fd), usleep(100000);
    }
    EXPECT_TRUE(admitted) << "a place again once a viewer left";
    // Includes the viewer admitted last, which the loop above added to the list; refused sockets
    // were closed there.
    for (int fd : viewers) close(fd);
}
