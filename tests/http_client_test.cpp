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
#include "ChangeStream.h"
#include "HttpClient.h"
#include "HttpOperations.h"

using namespace sensorops;

namespace {

// Steady time is used for each wait and measurement, because a wall clock set during a run would
// stretch or cut the bounds checked below.
typedef std::chrono::steady_clock Steady;

// Ends the process when a request has not ended within the time: a loop
// or a wait without end fails the test instead of holding the suite.
class Watchdog {
public:
    // The constructor starts the thread, which sleeps until m_done is set or the time is up. The
    // text is captured by value, so the thread has its own copy. The waiting predicate looks at
    // m_done first, so a destructor that runs before the thread begins to wait is still noticed.
    Watchdog(const std::string& what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cond.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
                  fprintf(stderr, "watchdog: %s did not end within %d s\n", what.c_str(), seconds);
                  // The thread that hangs is the test's own and cannot be made to return from
                  // here, so the whole process ends.
                  abort();
              }
          }) {}
    // A request that ended in time is reported by leaving the scope. The flag is set under the
    // mutex so that the wake-up cannot fall between the predicate's check and the wait; the join
    // then keeps the members alive until the thread has finished with them.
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
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition and the flag.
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

    // Listens on a port that the system picks, since sin_port stays 0 in the bind, and reads the
    // number back with getsockname. If a step fails, the port stays 0 and no thread starts;
    // callers can check port() for that. The socket listens before the thread runs, so a client
    // that connects early waits in the backlog.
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
    // The thread is joined before the listening socket is closed, so that it never polls a
    // descriptor that is already closed. An idle server sees m_stop within about 50 ms, but one
    // still reading a request head does not look at it and may take up to 5 s.
    ~HostileServer() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }

    int port() const { return m_nPort; }
    // A second answer for the same path replaces the first. The lock is needed because the server
    // thread is already running and may be looking up a path.
    void answer(const std::string& path, const std::string& bytes, bool keepOpen = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = Reply{bytes, keepOpen};
    }

private:
    // True also when the peer has closed or the socket has an error, as poll reports those too;
    // the recv that follows then returns 0 or less. False on a timeout or when poll itself fails.
    static bool readable(int fd, int ms) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        return poll(&p, 1, ms) > 0;
    }

    void serve() {
        while (!m_stop.load()) {
            // The short wait is what lets the loop come back to m_stop; a blocking accept would
            // hold the destructor's join until another client came.
            if (!readable(m_fd, 50)) continue;
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // The exchange runs on this thread, so a connection that is kept open holds back the
            // next one until the exchange returns.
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
        // The head may arrive in several pieces, so reading goes on until the blank line is there.
        // After 5 s the loop gives up and goes on with what has come.
        while (request.find("\r\n\r\n") == std::string::npos && Steady::now() - start < std::chrono::seconds(5)) {
            if (!readable(c, 100)) continue;
            ssize_t n = recv(c, buf, sizeof(buf), 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        size_t space = request.find(' ');
        // Takes the text between the first two spaces of the request line. For "GET /x HTTP/1.1"
        // they stand at 3 and 6, so two characters from position 4 give "/x". A query string would
        // be part of the path and has to be part of the key in answer().
        std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_replies.find(path);
            // A path without a reply gets no bytes: the connection is simply closed.
            if (it == m_replies.end()) return;
            // The reply is copied so that the mutex is free during the send and the long hold
            // below, and answer() does not have to wait for them.
            reply = it->second;
        }
        // MSG_NOSIGNAL matters because the client may have closed already: without it, the send
        // could raise SIGPIPE and end the test process.
        send(c, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (!reply.keepOpen) return;
        start = Steady::now();
        // Holds the connection without sending more, so the client has to find the end of the
        // answer by itself. Anything it still sends is read and dropped; its close makes recv
        // return 0 and ends the hold.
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

// The last argument of each HttpClient here. The stream case that expects "no answer within 3 s"
// depends on this value, so the two must change together.
const int kReadSeconds = 3;

// Gives the body's length in bytes, so "{}" is sent with Content-Length: 2 and the answer is
// complete without waiting for the close.
std::string jsonAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Two of the chunk sizes are picked for 64-bit wrap-around. With fffffffffffffffe, which is 2^64 -
// 2, pos + size + 2 comes back to pos. With ffffffffffffffec, which is 2^64 - 20, it comes back 18
// bytes before pos, exactly the size line's 16 digits and its CRLF, so a reader that trusted the
// sum would read that line again forever. The status 4294967496 is 2^32 + 200, which cut to 32
// bits would look like 200.
TEST(HttpClientTest, HostileAnswers) {
    struct Case {
        const char* what;
        std::string bytes;
        // When true, the client must see the end from the length, the last chunk or the 204
        // status, because no close follows the answer.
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
        // Each case has its own server, so a connection held open by one case cannot delay the
        // next.
        HostileServer server;
        ASSERT_NE(0, server.port());
        server.answer("/x", c.bytes, c.keepOpen);
        HttpClient client("127.0.0.1", server.port(), 3, kReadSeconds);
        // Ten seconds leave room for the client's own 3 s limits, so the watchdog fires when those
        // limits do not work. It is declared after the server and is therefore gone before the
        // server's destructor waits for its thread.
        Watchdog watchdog(c.what, 10);
        Steady::time_point start = Steady::now();
        HttpAnswer a = client.request("GET", "/x", {});
        double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        EXPECT_EQ(c.reached, a.reached) << a.error << " (after " << ms << " ms)";
        if (c.reached) {
            EXPECT_EQ(c.status, a.status);
            EXPECT_EQ(c.body, a.body);
        } else {
            // Looks for a part of the message, so the client may add detail around it.
            EXPECT_NE(std::string::npos, a.error.find(c.error)) << a.error;
        }
    }
}

// The status through the operations: every field of another type is a
// clear refusal, never an exception out of sensorctl.
TEST(HttpClientTest, StatusFieldsOfAnotherType) {
    // The status without its closing brace, so that a case can append a clock of the wrong type or
    // just close the object. The cases that change the time or the windows write the whole object
    // themselves.
    const std::string fields = "\"scheme\":0,\"schemeSum\":4,\"mode\":0,\"windows\":[],\"time\":\"07:55\"";
    struct Case {
        const char* what;
        std::string status;
        bool ok;
        // The exact text of ops.clock() when the status is accepted, otherwise a part of the
        // refusal's reason. A time of 07:55 with a virtual clock at speed 60 reads "07:55
        // (virtual, 60x)".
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
        // Both paths get their replies before the operations exist, because the server closes a
        // connection for an unknown path without an answer.
        server.answer("/api/session", jsonAnswer("{\"token\":\"t\"}"));
        server.answer("/api/status", jsonAnswer(c.status));
        HttpOperations ops("127.0.0.1:" + std::to_string(server.port()), "t");
        Watchdog watchdog(c.what, 20);
        Status s;
        Outcome o;
        // The assignment stands inside the macro so that the outcome is still there for the checks
        // after it.
        EXPECT_NO_THROW(o = ops.status(s));
        EXPECT_EQ(c.ok, o.ok()) << o.reason;
        if (c.ok)
            EXPECT_EQ(c.clockOrReason, ops.clock());
        else
            EXPECT_NE(std::string::npos, o.reason.find(c.clockOrReason)) << o.reason;
    }
}

TEST(HttpClientTest, SetAnswersOfAnotherShape) {
    // All four are valid JSON in a 200 answer, yet none holds a usable entry for id 34: a number,
    // a list, an entry that is itself a number, and no "applied" at all. Each must fail with the
    // same reason instead of counting as a value set.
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

// Keeps what a stream hands over.
class KeptSink : public StreamSink {
public:
    // A stopAfter of 0 sets no limit.
    explicit KeptSink(size_t stopAfter = 0) : m_nStopAfter(stopAfter) {}
    void started(const HttpAnswer&) override { ++starts; }
    // The bytes are kept before the limit is tested, so the body can be longer than the limit.
    // With a limit of 3, "abc" is kept and the answer is false, which tells the stream to stop.
    bool take(const std::string& bytes) override {
        body += bytes;
        return m_nStopAfter == 0 || body.size() < m_nStopAfter;
    }
    std::string body;
    // Lets a test tell a stream that began without data from one that was refused, where started()
    // must not have been called.
    int starts = 0;

private:
    size_t m_nStopAfter;
};

// The head alone, to which the cases add their chunks. It is a char array, so it is wrapped in
// std::string before the + with a literal.
const char kStreamHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

// A stream ends at the first of its bounds, whatever the server does: it
// never waits past the deadline, nor longer than the bound on silence,
// and hands over every byte that came before.
TEST(HttpClientTest, StreamsEndAtTheirBounds) {
    struct Case {
        const char* what;
        std::string bytes;
        bool keepOpen;
        // Set to 30 in the cases that must end for another reason, well above their time limit of
        // 5 or 8 s, so that the silence bound cannot be what ended them in time.
        int idleSeconds;
        int untilMs;  // from the start; -1: none
        bool cancel;
        StreamEnd end;
        // The decoded bytes in order: the chunks "id:" and " 1\n\n" give "id: 1\n\n", without the
        // sizes, the extension or the trailer.
        std::string body;
        int starts;
        // An empty text is found in any message, so cases that leave it empty do not check the
        // error.
        std::string error;  // a part of it
        int atMostMs;
    } cases[] = {
        {"a stream that stalls after its first chunk", std::string(kStreamHead) + "5\r\nhello\r\n", true, 1, -1, false,
         StreamEnd::Stalled, "hello", 1, "nothing came for 1 s", 5000},
        {"a silent stream past the deadline", std::string(kStreamHead) + "2\r\nab\r\n", true, 30, 1000, false,
         StreamEnd::Deadline, "ab", 1, "", 5000},
        {"a server that never answers, past the deadline", "", true, 30, 1000, false, StreamEnd::Deadline, "", 0, "",
         5000},
        {"a server that never answers, past the read deadline", "", true, 30, -1, false, StreamEnd::Refused, "", 0,
         "no answer within 3 s", 8000},
        {"a stream ended by its last chunk",
         std::string(kStreamHead) + "3\r\nid:\r\n4;x=1\r\n 1\n\n\r\n0\r\nX-Trailer: 1\r\n\r\n", true, 30, -1, false,
         StreamEnd::Ended, "id: 1\n\n", 1, "", 5000},
        {"a stream cut short in a chunk", std::string(kStreamHead) + "9\r\nhell", false, 30, -1, false,
         StreamEnd::Broke, "hell", 1, "closed before the stream's end", 5000},
        {"a malformed chunk", std::string(kStreamHead) + "2\r\nabXY\r\n", true, 30, -1, false, StreamEnd::Broke, "ab",
         1, "chunks are malformed", 5000},
        {"a stream by length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", true, 30, -1, false,
         StreamEnd::Ended, "abcd", 1, "", 5000},
        {"a stream to the connection's end", "HTTP/1.1 200 OK\r\n\r\nabcdef", false, 30, -1, false, StreamEnd::Ended,
         "abcdef", 1, "", 5000},
        {"a refusal, read whole",
         "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"
         "{\"error\":\"no\"}\n",
         true, 30, -1, false, StreamEnd::Refused, "", 0, "", 5000},
        {"a cancel while the stream is silent", std::string(kStreamHead) + "1\r\nx\r\n", true, 30, -1, true,
         StreamEnd::Cancelled, "x", 1, "", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server;
        ASSERT_NE(0, server.port());
        server.answer("/events", c.bytes, c.keepOpen);
        HttpClient client("127.0.0.1", server.port(), 3, kReadSeconds);
        Watchdog watchdog(c.what, 15);
        int cancel[2] = {-1, -1};
        ASSERT_EQ(0, pipe(cancel));
        StreamWait wait;
        wait.idleSeconds = c.idleSeconds;
        // The table counts from the start of the case, while the wait takes a point on the
        // steadyMs() clock: 1000 becomes the current reading plus 1000, and -1 is passed on as no
        // deadline.
        wait.untilMs = c.untilMs < 0 ? -1 : steadyMs() + c.untilMs;
        // The read end of the pipe becomes readable once the thread below writes its byte, which
        // is how the cancel reaches a client that is waiting for the server.
        wait.cancelFd = cancel[0];
        std::thread canceller;
        if (c.cancel)
            canceller = std::thread([&] {
                // The delay gives the chunk "x" time to arrive first, as the case expects it in
                // the sink. With no deadline and 30 s of silence allowed, the cancel is what
                // should end this stream.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                EXPECT_EQ(1, write(cancel[1], "x", 1));
            });
        KeptSink sink;
        HttpAnswer head;
        Steady::time_point start = Steady::now();
        StreamEnd end = client.stream("/events", {}, wait, sink, head);
        long ms =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
        // Joined before the pipe is closed: if the stream ended early, the thread would otherwise
        // write to a closed descriptor. In the cases without a cancel the thread was never started
        // and is not joinable.
        if (canceller.joinable()) canceller.join();
        close(cancel[0]);
        close(cancel[1]);
        EXPECT_EQ(static_cast<int>(c.end), static_cast<int>(end)) << head.error;
        EXPECT_EQ(c.body, sink.body);
        EXPECT_EQ(c.starts, sink.starts);
        EXPECT_NE(std::string::npos, head.error.find(c.error)) << head.error;
        EXPECT_LE(ms, c.atMostMs);
        if (c.untilMs >= 0) {
            // The deadline was computed before the start was read, so the measured time can fall a
            // little short of it; 50 ms are allowed, and a deadline of 1000 passes from 950.
            EXPECT_GE(ms, c.untilMs - 50);
        }
        // Picks out the 503 case: the other refused case, the server that never answers, names an
        // error. A refusal must be read whole into the head's body and must not reach the sink.
        if (c.end == StreamEnd::Refused && c.starts == 0 && c.error.empty()) {
            EXPECT_EQ(503, head.status);
            EXPECT_EQ("{\"error\":\"no\"}\n", head.body);
        }
    }
}

// A sink that has enough ends the stream at once.
TEST(HttpClientTest, StreamStopsWhenTheSinkHasEnough) {
    HostileServer server;
    server.answer("/events", std::string(kStreamHead) + "3\r\nabc\r\n3\r\ndef\r\n", true);
    HttpClient client("127.0.0.1", server.port(), 3, kReadSeconds);
    Watchdog watchdog("a stopped stream", 15);
    StreamWait wait;
    // The server sends nothing after its two chunks and holds the connection, so a stream that
    // ignored the sink would go on waiting and could not end as Stopped.
    wait.idleSeconds = 30;
    KeptSink sink(3);
    HttpAnswer head;
    EXPECT_EQ(static_cast<int>(StreamEnd::Stopped), static_cast<int>(client.stream("/events", {}, wait, sink, head)));
    // Just the first three bytes are compared, because both chunks are sent together and may be
    // handed over in one call, which would leave "abcdef" in the sink.
    EXPECT_EQ("abc", sink.body.substr(0, 3));
}

// Chunks decode alike whatever pieces they arrive in, keeping no more
// than what is not decoded yet.
TEST(HttpClientTest, ChunksDecodeInAnyPieces) {
    // Has an extension on one size line and a trailer after the last chunk, neither of which may
    // show up in the output. The three chunks "hello", "," and " world" make "hello, world".
    const std::string wire = "5\r\nhello\r\n1;ext=1\r\n,\r\n6\r\n world\r\n0\r\nA: b\r\n\r\n";
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), wire.size()}) {
        SCOPED_TRACE(piece);
        ChunkDecoder decoder;
        std::string out;
        AnswerState state = AnswerState::Partial;
        for (size_t i = 0; i < wire.size(); i += piece) {
            // Checked before each feed, so the decoder must not say Complete while bytes are left.
            // The text is 44 bytes long: in pieces of 7 the last feed brings just the final CRLF,
            // and the state has to be Partial until then.
            EXPECT_EQ(static_cast<int>(AnswerState::Partial), static_cast<int>(state));
            state = decoder.feed(wire.substr(i, piece), out);
        }
        EXPECT_EQ(static_cast<int>(AnswerState::Complete), static_cast<int>(state));
        EXPECT_EQ("hello, world", out);
    }
    ChunkDecoder endless;
    std::string out;
    // A size line of 71680 digits without a line end must be refused, not kept as a line that is
    // still to be completed.
    EXPECT_EQ(static_cast<int>(AnswerState::Broken), static_cast<int>(endless.feed(std::string(70 * 1024, '1'), out)));
    EXPECT_NE(std::string::npos, endless.error().find("chunks are malformed"));
}

// The change stream's events, whatever pieces the text arrives in:
// comments skipped, CRLF taken, data lines joined; an event that never
// ends is refused at its bound.
TEST(HttpClientTest, ChangeEventsReadInAnyPieces) {
    // Mixes LF and CRLF line ends on purpose. The comment at the start and the last event, which
    // has a name but no data, must not come out as events, so two are expected.
    const std::string text =
        ": hello\n\nid: 7\nevent: values\ndata: {\"scheme\":0,\r\ndata: \"values\":{\"34\":60}}\n\n"
        "id: 8\r\nevent: clock\r\ndata: {}\r\n\r\nevent: nodata\n\n";
    // Pieces of one byte also separate the CR from its LF, and the field names from their values.
    for (size_t piece : {size_t(1), size_t(5), text.size()}) {
        SCOPED_TRACE(piece);
        EventReader reader;
        std::vector<ChangeEvent> events, some;
        for (size_t i = 0; i < text.size(); i += piece) {
            EXPECT_TRUE(reader.feed(text.substr(i, piece), some));
            events.insert(events.end(), some.begin(), some.end());
            // Emptied after its events are taken over, so that none is counted twice in the next
            // round.
            some.clear();
        }
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(7u, events[0].id);
        EXPECT_EQ("values", events[0].name);
        // The two data lines are joined by a single LF; the CR that ended the first one is not
        // part of the data.
        EXPECT_EQ("{\"scheme\":0,\n\"values\":{\"34\":60}}", events[0].data);
        EXPECT_EQ(8u, events[1].id);
        EXPECT_EQ("clock", events[1].name);
        EXPECT_EQ("{}", events[1].data);
    }
    EventReader endless;
    std::vector<ChangeEvent> events;
    bool ok = true;
    // Each line adds 1007 bytes and no blank line ever closes the event, so the reader has to
    // refuse somewhere before about 2 MB. The loop stops at the first refusal.
    for (int i = 0; i < 2000 && ok; ++i) ok = endless.feed("data: " + std::string(1000, 'x') + "\n", events);
    EXPECT_FALSE(ok) << "an event without end must be refused";
    EXPECT_TRUE(events.empty());
}

// A flush that sensord stored and another process replaced since is no
// failure: the client reads it from sensord's answer as sensord writes it,
// and sensorctl says it in one line.
TEST(HttpClientTest, FlushStoredAndReplacedSinceIsNoFailure) {
    Stored replaced;
    replaced.scheme = 0;
    replaced.file = "/mnt/mtd/code/config_file/sensor0.cfg";
    replaced.replacedSince = true;
    // Differs from the other in the flag alone, so the different texts below come from that flag.
    Stored plain = replaced;
    plain.replacedSince = false;
    const struct Case {
        const char* what;
        // The first two bodies are made by storedToJson, so writer and reader are checked against
        // each other. The third is written by hand with 1 in place of true: unlike a wrong type in
        // the status, this is no refusal, and the flag reads as false.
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
        // The third body does not mention a factory flag at all, and a missing one must read as
        // false.
        EXPECT_FALSE(stored.factory);
        EXPECT_EQ(c.text, storedText(stored));
    }
}

}  // namespace
