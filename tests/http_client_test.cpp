// sensorctl's HTTP client against a loopback server that answers what a
// broken or hostile server could send: each answer is read as far as it is
// an answer, refused with its reason otherwise, and nothing of it makes
// the client loop, grow without bound, wait for a close that never comes
// or throw. A watchdog fails the test when a request does not end.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ApiJson.h"
#include "HttpClient.h"
#include "HttpOperations.h"

using namespace sensorops;

namespace {

typedef std::chrono::steady_clock Steady;

// Ends the process when a request has not ended within the time: a loop
// or a wait without end fails the test instead of holding the suite.
class Watchdog {
public:
    Watchdog(const std::string& what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cond.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
                  fprintf(stderr, "watchdog: %s did not end within %d s\n", what.c_str(), seconds);
                  abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    std::thread m_thread;
};

// Answers each request with the bytes given for its path, one connection
// at a time; with keepOpen the connection stays open after the answer
// until the client closes it (at most 10 s).
class HostileServer {
public:
    struct Reply {
        std::string bytes;
        bool keepOpen = false;
    };

    HostileServer() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_fd, 8) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HostileServer() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }

    int port() const { return m_nPort; }
    void answer(const std::string& path, const std::string& bytes, bool keepOpen = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = Reply{bytes, keepOpen};
    }

private:
    static bool readable(int fd, int ms) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        return poll(&p, 1, ms) > 0;
    }

    void serve() {
        while (!m_stop.load()) {
            if (!readable(m_fd, 50)) continue;
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            exchange(c);
            close(c);
        }
    }

    // The request's head (the client's bodies are small and come with it),
    // then the answer for its path.
    void exchange(int c) {
        std::string request;
        char buf[4096];
        Steady::time_point start = Steady::now();
        while (request.find("\r\n\r\n") == std::string::npos && Steady::now() - start < std::chrono::seconds(5)) {
            if (!readable(c, 100)) continue;
            ssize_t n = recv(c, buf, sizeof(buf), 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        size_t space = request.find(' ');
        std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_replies.find(path);
            if (it == m_replies.end()) return;
            reply = it->second;
        }
        send(c, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (!reply.keepOpen) return;
        start = Steady::now();
        while (!m_stop.load() && Steady::now() - start < std::chrono::seconds(10)) {
            if (readable(c, 50) && recv(c, buf, sizeof(buf), 0) <= 0) return;
        }
    }

    int m_fd = -1;
    int m_nPort = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::thread m_thread;
};

const int kReadSeconds = 3;

std::string jsonAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST(HttpClientTest, HostileAnswers) {
    struct Case {
        const char* what;
        std::string bytes;
        bool keepOpen;
        bool reached;
        int status;
        std::string body;   // when reached
        std::string error;  // a part of it, when not reached
    } cases[] = {
        {"a chunk size near 2^64 (pos + size + 2 wraps)",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffe\r\nab\r\n0\r\n\r\n", false, false, 0,
         "", "chunks are malformed"},
        {"a chunk size that wraps back to its own line (an endless loop)",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffec\r\nab\r\n0\r\n\r\n", false, false, 0,
         "", "chunks are malformed"},
        {"a chunk size of 2^64 - 1",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nab\r\n0\r\n\r\n", false, false, 0,
         "", "chunks are malformed"},
        {"a negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\nab\r\n0\r\n\r\n", false,
         false, 0, "", "chunks are malformed"},
        {"a chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY\r\n0\r\n\r\n",
         false, false, 0, "", "chunks are malformed"},
        {"a chunk size past the answer's bound",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\nab\r\n0\r\n\r\n", false, false, 0, "",
         "chunks are malformed"},
        {"100 Continue before the answer",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok",
         false, true, 200, "ok", ""},
        {"two interim answers before the answer",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 404 Not Found\r\n"
         "Content-Length: 1\r\n\r\nx",
         false, true, 404, "x", ""},
        {"an interim answer alone", "HTTP/1.1 100 Continue\r\n\r\n", false, false, 0, "", "not HTTP"},
        {"a status past 2^32 (wraps to 200 through atoi)", "HTTP/1.1 4294967496 OK\r\nContent-Length: 0\r\n\r\n", false,
         false, 0, "", "status line is malformed"},
        {"a status of two digits", "HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n", false, false, 0, "",
         "status line is malformed"},
        {"a negative status", "HTTP/1.1 -200 OK\r\nContent-Length: 0\r\n\r\n", false, false, 0, "",
         "status line is malformed"},
        {"a Content-Length past 2^63", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nab", false,
         false, 0, "", "length is not a number"},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 1\r\n\r\nab", false, false,
         0, "", "two lengths"},
        {"a complete answer by length, the connection kept open", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         true, true, 200, "hello", ""},
        {"a complete chunked answer, the connection kept open",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=y\r\n!!!\r\n0\r\nX-T: 1\r\n\r\n", true,
         true, 200, "hello!!!", ""},
        {"204 without a body, the connection kept open", "HTTP/1.1 204 No Content\r\n\r\n", true, true, 204, "", ""},
        {"an answer cut short in its chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", false,
         false, 0, "", "broke off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server;
        ASSERT_NE(0, server.port());
        server.answer("/x", c.bytes, c.keepOpen);
        HttpClient client("127.0.0.1", server.port(), 3, kReadSeconds);
        Watchdog watchdog(c.what, 10);
        Steady::time_point start = Steady::now();
        HttpAnswer a = client.request("GET", "/x", {});
        double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        EXPECT_EQ(c.reached, a.reached) << a.error << " (after " << ms << " ms)";
        if (c.reached) {
            EXPECT_EQ(c.status, a.status);
            EXPECT_EQ(c.body, a.body);
        } else {
            EXPECT_NE(std::string::npos, a.error.find(c.error)) << a.error;
        }
    }
}

// The status through the operations: every field of another type is a
// clear refusal, never an exception out of sensorctl.
TEST(HttpClientTest, StatusFieldsOfAnotherType) {
    const std::string fields = "\"scheme\":0,\"schemeSum\":4,\"mode\":0,\"windows\":[],\"time\":\"07:55\"";
    struct Case {
        const char* what;
        std::string status;
        bool ok;
        std::string clockOrReason;
    } cases[] = {
        {"a real clock", "{" + fields + ",\"clock\":{\"virtual\":true,\"speed\":60}}", true, "07:55 (virtual, 60x)"},
        {"no clock", "{" + fields + "}", true, "07:55"},
        {"a clock that is a number", "{" + fields + ",\"clock\":5}", false, "'clock' is not an object"},
        {"a clock that is a list", "{" + fields + ",\"clock\":[true]}", false, "'clock' is not an object"},
        {"a speed that is text", "{" + fields + ",\"clock\":{\"virtual\":true,\"speed\":\"60\"}}", false,
         "'speed' is not a whole number"},
        {"a speed past int", "{" + fields + ",\"clock\":{\"virtual\":true,\"speed\":1e300}}", false,
         "'speed' is not a whole number"},
        {"a virtual that is text", "{" + fields + ",\"clock\":{\"virtual\":\"yes\",\"speed\":60}}", false,
         "'virtual' is not true or false"},
        {"a time that is a number", "{\"scheme\":0,\"windows\":[],\"time\":755}", false, "'time' is not text"},
        {"windows of numbers", "{\"scheme\":0,\"windows\":[1,2],\"time\":\"07:55\"}", true, "07:55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server;
        server.answer("/api/session", jsonAnswer("{\"token\":\"t\"}"));
        server.answer("/api/status", jsonAnswer(c.status));
        HttpOperations ops("127.0.0.1:" + std::to_string(server.port()), "t");
        Watchdog watchdog(c.what, 20);
        Status s;
        Outcome o;
        EXPECT_NO_THROW(o = ops.status(s));
        EXPECT_EQ(c.ok, o.ok()) << o.reason;
        if (c.ok)
            EXPECT_EQ(c.clockOrReason, ops.clock());
        else
            EXPECT_NE(std::string::npos, o.reason.find(c.clockOrReason)) << o.reason;
    }
}

TEST(HttpClientTest, SetAnswersOfAnotherShape) {
    const char* bodies[] = {"{\"applied\":5}", "{\"applied\":[1]}", "{\"applied\":{\"34\":7}}", "{}"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        HostileServer server;
        server.answer("/api/session", jsonAnswer("{\"token\":\"t\"}"));
        server.answer("/api/params", jsonAnswer(body));
        HttpOperations ops("127.0.0.1:" + std::to_string(server.port()), "t");
        Watchdog watchdog(body, 20);
        Applied applied;
        Outcome o;
        EXPECT_NO_THROW(o = ops.set(34, 60, true, applied));
        EXPECT_FALSE(o.ok());
        EXPECT_NE(std::string::npos, o.reason.find("no 'applied' for")) << o.reason;
    }
}

// A flush that sensord stored and another process replaced since is no
// failure: the client reads it from sensord's answer as sensord writes it,
// and sensorctl says it in one line.
TEST(HttpClientTest, FlushStoredAndReplacedSinceIsNoFailure) {
    Stored replaced;
    replaced.scheme = 0;
    replaced.file = "/mnt/mtd/code/config_file/sensor0.cfg";
    replaced.replacedSince = true;
    Stored plain = replaced;
    plain.replacedSince = false;
    const struct Case {
        const char* what;
        std::string body;
        bool replacedSince;
        const char* text;
    } cases[] = {
        {"replaced since", storedToJson(replaced).dump(), true,
         "scheme 0 stored; another process has replaced its file /mnt/mtd/code/config_file/sensor0.cfg since"},
        {"stored", storedToJson(plain).dump(), false, "scheme 0 stored"},
        {"a flag of another type", R"({"scheme":0,"file":"/mnt/mtd/code/config_file/sensor0.cfg","replacedSince":1})",
         false, "scheme 0 stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server;
        server.answer("/api/session", jsonAnswer("{\"token\":\"t\"}"));
        server.answer("/api/flush", jsonAnswer(c.body));
        HttpOperations ops("127.0.0.1:" + std::to_string(server.port()), "t");
        Watchdog watchdog(c.what, 20);
        Stored stored;
        Outcome o = ops.flush(stored);
        EXPECT_TRUE(o.ok()) << o.reason;
        EXPECT_EQ(0, stored.scheme);
        EXPECT_EQ(replaced.file, stored.file);
        EXPECT_EQ(c.replacedSince, stored.replacedSince);
        EXPECT_FALSE(stored.factory);
        EXPECT_EQ(c.text, storedText(stored));
    }
}

}  // namespace
