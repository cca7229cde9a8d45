// sensord under attack on loopback: each attack runs beside a legitimate
// client whose every answer and its latency are checked, and sensord's
// memory is read from /proc before, during and after. Every loop is
// bounded in count and in time. The figures of each case are printed.
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "SensorTestSupport.h"
#include "SensordProcess.h"

using nlohmann::json;

namespace {

typedef std::chrono::steady_clock Steady;

// The longest a legitimate request may wait while an attack runs, and
// what sensord may keep of an attack once it is over. Sanitizer builds
// are slower and keep freed memory in quarantine.
const int kLatencyBoundMs = SNS_ATTACK_LATENCY_MS;
const long kMemoryMarginKb = SNS_ATTACK_MEMORY_KB;
// How long each legitimate client runs beside an attack at its height.
const int kBesideMs = 1500;

double msSince(Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); }

long rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return -1;
}

// Enough descriptors for that many connections and the test's own; false
// when the hard limit does not allow them.
bool raiseFileLimit(rlim_t want = 4096) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
    if (rl.rlim_cur < want) {
        rl.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= want ? want : rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    return rl.rlim_cur >= want;
}

// A raw loopback connection, for what no well-behaved client sends.
class Raw {
public:
    explicit Raw(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        struct timeval tv {
            2, 0
        };
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Raw() {
        if (m_fd >= 0) close(m_fd);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool open() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool send(const std::string& text) {
        size_t at = 0;
        while (m_fd >= 0 && at < text.size()) {
            ssize_t n = ::send(m_fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return m_fd >= 0;
    }
    // What arrives within timeoutMs, until the peer closes or the text
    // holds until (when given); at most 1 MiB.
    std::string read(int timeoutMs, const std::string& until = "") {
        std::string text;
        Steady::time_point start = Steady::now();
        while (m_fd >= 0 && text.size() < (1u << 20)) {
            int left = timeoutMs - static_cast<int>(msSince(start));
            if (left <= 0) break;
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (poll(&p, 1, left) <= 0) break;
            char buf[8192];
            ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            if (!until.empty() && text.find(until) != std::string::npos) break;
        }
        return text;
    }

private:
    int m_fd = -1;
};

int statusOf(const std::string& reply) {
    if (reply.compare(0, 5, "HTTP/") != 0 || reply.size() < 12) return 0;
    return atoi(reply.c_str() + 9);
}

// A steady client of the page's reads: a small request every 2 ms on one
// kept-alive connection (opened again whenever the server closes it), or
// on a new connection each.
class Legit {
public:
    struct Figures {
        int requests = 0;
        int failures = 0;
        double maxMs = 0;
        double p99Ms = 0;
        double perSecond = 0;
        std::string firstFailure;
    };

    explicit Legit(int port, bool keepAlive = true) : m_port(port), m_bKeepAlive(keepAlive) {}
    ~Legit() { stop(); }

    void start() {
        m_stop.store(false);
        m_thread = std::thread([this] { run(); });
    }
    Figures stop() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        return m_figures;
    }

private:
    void run() {
        httplib::Client client("127.0.0.1", m_port);
        client.set_keep_alive(m_bKeepAlive);
        // Past the bound an answer is a failure anyway; the wait itself
        // stays bounded.
        client.set_connection_timeout(kLatencyBoundMs / 1000 + 2, 0);
        client.set_read_timeout(kLatencyBoundMs / 1000 + 2, 0);
        std::vector<double> latencies;
        Steady::time_point start = Steady::now();
        const char* paths[] = {"/api/session", "/api/params/34"};
        for (int i = 0; i < 20000 && !m_stop.load() && msSince(start) < 60000; ++i) {
            Steady::time_point t = Steady::now();
            auto r = client.Get(paths[i % 2]);
            double ms = msSince(t);
            latencies.push_back(ms);
            if (!r || r->status != 200 || ms > kLatencyBoundMs) {
                if (m_figures.failures++ == 0)
                    m_figures.firstFailure = !r ? "no answer: " + httplib::to_string(r.error())
                                                : "status " + std::to_string(r->status) + " after " +
                                                      std::to_string(static_cast<int>(ms)) + " ms";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        double seconds = msSince(start) / 1000;
        m_figures.requests = static_cast<int>(latencies.size());
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) {
            m_figures.maxMs = latencies.back();
            m_figures.p99Ms = latencies[latencies.size() * 99 / 100];
        }
        m_figures.perSecond = seconds > 0 ? (m_figures.requests - m_figures.failures) / seconds : 0;
    }

    int m_port;
    bool m_bKeepAlive;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    Figures m_figures;
};

class SensordAttackTest : public DeviceRootTest {
protected:
    static void SetUpTestSuite() { raiseFileLimit(); }

    void SetUp() override {
        DeviceRootTest::SetUp();
        copySampleDevice();
        m_daemon.reset(new SensordProcess);
        ASSERT_TRUE(m_daemon->start({"-q", "--root", root(), "--listen", "127.0.0.1:0"})) << m_daemon->stderrText();
        m_port = m_daemon->port();
        httplib::Client client("127.0.0.1", m_port);
        auto session = client.Get("/api/session");
        ASSERT_TRUE(session && session->status == 200);
        m_token = json::parse(session->body)["token"];
    }

    void TearDown() override {
        if (m_daemon) m_daemon->stop(SIGKILL);
        DeviceRootTest::TearDown();
    }

    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(m_port) + "\r\n"; }

    // Runs the attack (which sets itself up and returns while it holds),
    // the legitimate client beside it, then release (the attack ends).
    // Checks the legitimate answers and sensord's memory after, and
    // prints the case's figures.
    void beside(const std::string& what, const std::function<void()>& attack, const std::function<void()>& release) {
        SCOPED_TRACE(what);
        long before = rssKb(m_daemon->pid());
        attack();
        Legit legit(m_port);
        legit.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(kBesideMs));
        Legit::Figures f = legit.stop();
        long during = rssKb(m_daemon->pid());
        release();
        // The server sees the closes on its next turn.
        long after = during;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            after = rssKb(m_daemon->pid());
            if (after <= before + kMemoryMarginKb / 4) break;
        }
        printf(
            "[attack] %-44s | legitimate: %5d requests, %d failed, max %7.1f ms, p99 %6.1f ms, %6.0f/s | "
            "RSS %6ld -> %6ld -> %6ld KB\n",
            what.c_str(), f.requests, f.failures, f.maxMs, f.p99Ms, f.perSecond, before, during, after);
        fflush(stdout);
        EXPECT_GT(f.requests, 0);
        EXPECT_EQ(0, f.failures) << f.firstFailure;
        EXPECT_LT(f.maxMs, kLatencyBoundMs);
        EXPECT_LT(after, before + kMemoryMarginKb) << "KB of RSS kept after the attack";
        // Still serving, and alive.
        EXPECT_EQ(0, kill(m_daemon->pid(), 0));
    }

    // n connections that send a request line and then a header line
    // every 500 ms, never the end of the headers, while the client runs.
    void slowHeaders(const std::string& what, int n) {
        std::vector<std::unique_ptr<Raw>> slow;
        std::atomic<bool> stop(false);
        std::thread dripper;
        beside(
            what,
            [&] {
                for (int i = 0; i < n; ++i) {
                    slow.emplace_back(new Raw(m_port));
                    slow.back()->send("GET /api/status HTTP/1.1\r\n" + host());
                }
                dripper = std::thread([&] {
                    for (int round = 0; round < 40 && !stop.load(); ++round) {
                        for (auto& s : slow) s->send("X-Slow-" + std::to_string(round) + ": x\r\n");
                        for (int t = 0; t < 10 && !stop.load(); ++t)
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                });
            },
            [&] {
                stop.store(true);
                dripper.join();
                slow.clear();
            });
    }

    std::unique_ptr<SensordProcess> m_daemon;
    int m_port = 0;
    std::string m_token;
};

TEST_F(SensordAttackTest, SlowHeadersDoNotHoldTheServer) {
    slowHeaders("16 connections sending a header line slowly", 16);
    slowHeaders("64 connections sending a header line slowly", 64);
}

// 10,000 connections that each drip a header line every 500 ms, far more
// than the server holds: the oldest unfinished heads make room for new
// connections, and each head ends at its deadline (10 s from its first
// byte), however often it sends a line.
TEST_F(SensordAttackTest, TenThousandDrippingHeads) {
    const int kDrippers = 10000;
    if (!raiseFileLimit(kDrippers + 1024))
        GTEST_SKIP() << "the descriptor limit of this machine holds no 10,000 connections";
    struct Dripper {
        std::unique_ptr<Raw> raw;
        Steady::time_point opened;
        double closedAfterMs = -1;  // when the server ended it, from its opening
    };
    // Reserved: the dripper's thread reads the first `opened` while more are added.
    std::vector<Dripper> drippers;
    drippers.reserve(kDrippers);
    std::atomic<int> opened(0), alive(0);
    std::atomic<bool> stop(false);
    // A line to each every 500 ms; a connection the server ended reads its end.
    std::thread dripper([&] {
        for (int round = 1; round <= 200 && !stop.load(); ++round) {
            int n = 0, count = opened.load();
            for (int i = 0; i < count; ++i) {
                Dripper& d = drippers[static_cast<size_t>(i)];
                if (d.closedAfterMs >= 0) continue;
                char c;
                ssize_t r = recv(d.raw->fd(), &c, 1, MSG_DONTWAIT);
                bool ended = r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (!ended) ended = !d.raw->send("X-Drip-" + std::to_string(round) + ": x\r\n");
                if (ended)
                    d.closedAfterMs = std::chrono::duration<double, std::milli>(Steady::now() - d.opened).count();
                else
                    ++n;
            }
            alive.store(n);
            for (int t = 0; t < 10 && !stop.load(); ++t) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The legitimate clients from the 2,500th connection on, while the
    // server is full: one kept alive, one connecting anew for each request.
    Legit kept(m_port), fresh(m_port, false);
    Steady::time_point start = Steady::now();
    int refused = 0, slowConnects = 0;
    double slowest = 0;
    for (int i = 0; i < kDrippers && refused < 20 && msSince(start) < 60000; ++i) {
        if (i == 2500) {
            kept.start();
            fresh.start();
        }
        Dripper d;
        d.opened = Steady::now();
        d.raw.reset(new Raw(m_port));
        double ms = msSince(d.opened);
        slowest = std::max(slowest, ms);
        if (ms > 100) ++slowConnects;
        if (!d.raw->open() || !d.raw->send("GET /api/status HTTP/1.1\r\n" + host() + "X-Drip-0: x\r\n")) {
            ++refused;
            continue;
        }
        refused = 0;
        drippers.push_back(std::move(d));
        opened.store(static_cast<int>(drippers.size()));
    }
    double openMs = msSince(start);
    if (drippers.size() <= 2500) {
        kept.start();
        fresh.start();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kBesideMs));
    int aliveBeside = alive.load();
    Legit::Figures k = kept.stop(), f = fresh.stop();
    // Every head ends by its deadline (10 s, looked at every 200 ms).
    Steady::time_point wait = Steady::now();
    while (alive.load() > 0 && msSince(wait) < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the round that saw the last end
    stop.store(true);
    dripper.join();
    int forRoom = 0, atDeadline = 0, open = 0;
    double latest = 0;
    for (const Dripper& d : drippers) {
        if (d.closedAfterMs < 0)
            ++open;
        else if (d.closedAfterMs < 9000)
            ++forRoom;
        else
            ++atDeadline;
        latest = std::max(latest, d.closedAfterMs);
    }
    printf(
        "[attack] %zu dripping heads opened in %.0f ms (%d connects over 100 ms, the slowest %.0f ms; %d refused "
        "at the end); %d open at the server's hold\n",
        drippers.size(), openMs, slowConnects, slowest, refused, aliveBeside);
    for (const auto& c : {std::make_pair("kept alive", k), std::make_pair("a new connection each", f)})
        printf("[attack] legitimate, %-22s: %5d requests, %d failed, max %7.1f ms, p99 %6.1f ms\n", c.first,
               c.second.requests, c.second.failures, c.second.maxMs, c.second.p99Ms);
    printf("[attack] heads ended to make room: %d; at their deadline: %d (the last after %.0f ms); never: %d\n",
           forRoom, atDeadline, latest, open);
    fflush(stdout);
    EXPECT_EQ(kDrippers, static_cast<int>(drippers.size())) << "connections refused";
    // Both legitimate clients are bounded at the 99th percentile: on a
    // loaded machine a single request of either was seen to take just
    // over a second while the flood connects (a new connection may meet a
    // full listen queue, and the kernel then retries its SYN after 1 s).
    EXPECT_GT(k.requests, 0);
    EXPECT_LE(k.failures, k.requests / 100) << k.firstFailure;
    EXPECT_LT(k.p99Ms, kLatencyBoundMs);
    EXPECT_GT(f.requests, 0);
    EXPECT_LE(f.failures, f.requests / 100) << f.firstFailure;
    EXPECT_LT(f.p99Ms, kLatencyBoundMs);
    EXPECT_EQ(0, open) << "heads the server never ended";
    EXPECT_LT(latest, 10000 + 2000 + 1000) << "a head outlived its deadline, its sweep and a drip round";
    EXPECT_GT(forRoom, 0);
    EXPECT_EQ(0, kill(m_daemon->pid(), 0));
}

TEST_F(SensordAttackTest, AThousandIdleOrKeptAliveConnections) {
    if (!raiseFileLimit()) GTEST_SKIP() << "the descriptor limit of this machine holds no 1,000 connections";
    std::vector<std::unique_ptr<Raw>> idle;
    beside(
        "1,000 idle connections",
        [&] {
            for (int i = 0; i < 1000; ++i) idle.emplace_back(new Raw(m_port));
            EXPECT_TRUE(idle.back()->open());
        },
        [&] { idle.clear(); });

    std::vector<std::unique_ptr<Raw>> kept;
    int answered = 0;
    beside(
        "1,000 kept-alive connections",
        [&] {
            for (int i = 0; i < 1000; ++i) {
                kept.emplace_back(new Raw(m_port));
                kept.back()->send("GET /api/session HTTP/1.1\r\n" + host() + "\r\n");
            }
            // Every one answered: a connection dropped or starved never is.
            // The bound (60 s together) is a watchdog, not a speed: a loaded
            // machine may take several seconds for the thousand.
            Steady::time_point start = Steady::now();
            for (auto& k : kept) {
                int left = std::max(1, 60000 - static_cast<int>(msSince(start)));
                if (statusOf(k->read(left, "\r\n\r\n")) == 200) ++answered;
            }
        },
        [&] { kept.clear(); });
    EXPECT_EQ(1000, answered);
}

// The event streams are bounded; slow clients beside them do not take
// what the streams leave.
TEST_F(SensordAttackTest, EventListenersAndSlowConnections) {
    std::vector<std::unique_ptr<Raw>> streams, slow;
    int refused = 0;
    beside(
        "8 event listeners + 8 slow connections",
        [&] {
            for (int i = 0; i < 9; ++i) {
                streams.emplace_back(new Raw(m_port));
                streams.back()->send("GET /api/events HTTP/1.1\r\n" + host() + "\r\n");
                int status = statusOf(streams.back()->read(5000, "\r\n"));
                if (i < 8) {
                    EXPECT_EQ(200, status) << i;
                }
                if (status == 503) ++refused;
            }
            for (int i = 0; i < 8; ++i) {
                slow.emplace_back(new Raw(m_port));
                slow.back()->send("POST /api/params HTTP/1.1\r\n" + host());
            }
        },
        [&] {
            streams.clear();
            slow.clear();
        });
    EXPECT_EQ(1, refused) << "the ninth listener";
    // The streams' places are free again (the server sees their closes).
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        Raw again(m_port);
        again.send("GET /api/events HTTP/1.1\r\n" + host() + "\r\n");
        status = statusOf(again.read(5000, "\r\n"));
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(200, status);
}

// Headers past the bound are refused while they arrive: nothing of them
// is kept, whether the request needs the token or not.
TEST_F(SensordAttackTest, EndlessHeadersAreRefusedAndNotKept) {
    for (int lines : {100000, 1000000, 4000000}) {
        std::string reply;
        bool sentAll = false;
        std::thread flood;
        beside(
            "one GET with " + std::to_string(lines) + " header lines",
            [&] {
                flood = std::thread([&, lines] {
                    Raw r(m_port);
                    std::string batch;
                    for (int i = 0; i < 4096; ++i) batch += "X-" + std::to_string(i) + ": v\r\n";
                    bool ok = r.send("GET /api/status HTTP/1.1\r\n" + host());
                    for (int sent = 0; ok && sent < lines; sent += 4096) ok = r.send(batch);
                    sentAll = ok && r.send("\r\n");
                    reply = r.read(5000, "\r\n");
                });
            },
            [&] { flood.join(); });
        int status = statusOf(reply);
        printf("[attack] %d header lines: %s, answered %d\n", lines, sentAll ? "all sent" : "cut off", status);
        EXPECT_TRUE(status == 0 || (status >= 400 && status < 500)) << reply.substr(0, 200);
    }
}

// A chunked body past 64 KiB is refused as it arrives, as a declared
// length past it is refused before it is sent.
TEST_F(SensordAttackTest, LargeBodiesAreRefusedAsTheyArrive) {
    for (int mb : {1, 16, 64}) {
        std::string reply;
        std::thread flood;
        beside(
            "chunked POST with the token, " + std::to_string(mb) + " MB",
            [&] {
                flood = std::thread([&, mb] {
                    Raw r(m_port);
                    bool ok = r.send("POST /api/params HTTP/1.1\r\n" + host() + "X-Sensord-Token: " + m_token +
                                     "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
                    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
                    for (int i = 0; ok && i < mb * 16; ++i) ok = r.send(chunk);
                    if (ok) r.send("0\r\n\r\n");
                    reply = r.read(5000, "\r\n");
                });
            },
            [&] { flood.join(); });
        // Up to 1 MiB past the bound is read to answer 413; a body that
        // goes on further has its connection closed.
        if (mb == 1)
            EXPECT_EQ(413, statusOf(reply)) << reply.substr(0, 200);
        else
            EXPECT_TRUE(statusOf(reply) == 413 || reply.empty()) << reply.substr(0, 200);
    }
    Raw declared(m_port);
    declared.send("POST /api/params HTTP/1.1\r\n" + host() + "X-Sensord-Token: " + m_token +
                  "\r\nContent-Type: application/json\r\nContent-Length: 10485760\r\n\r\n");
    std::string reply = declared.read(3000, "\r\n\r\n");
    EXPECT_EQ(413, statusOf(reply)) << reply;
}

// A POST whose body has no length it can be read by is answered at once,
// not after a timeout.
TEST_F(SensordAttackTest, BodiesWithoutAReadableLengthAreAnsweredAtOnce) {
    struct Case {
        const char* what;
        std::string headers;
        int status;
    };
    const std::string token = "X-Sensord-Token: " + m_token + "\r\nContent-Type: application/json\r\n";
    const Case cases[] = {
        {"no length", token, 411},
        {"gzip then chunked", token + "Transfer-Encoding: gzip, chunked\r\n", 0},
        {"chunked twice", token + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 0},
        {"length and chunked", token + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", 0},
    };
    const std::string before = readFile("/mnt/mtd/code/config_file/sensor0.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw r(m_port);
        Steady::time_point t = Steady::now();
        r.send("POST /api/flush HTTP/1.1\r\n" + host() + c.headers + "\r\n");
        // Read for longer than the old read timeout of 5 s.
        std::string reply = r.read(8000, "\r\n\r\n");
        int status = statusOf(reply);
        printf("[attack] POST, %-20s: %d after %.1f ms\n", c.what, status, msSince(t));
        if (c.status != 0) {
            EXPECT_EQ(c.status, status) << reply;
        }
        EXPECT_GE(status, 400) << reply;
        EXPECT_LT(status, 500) << reply;
        EXPECT_LT(msSince(t), 5000) << "answered only after a timeout";
    }
    EXPECT_EQ(before, readFile("/mnt/mtd/code/config_file/sensor0.cfg"));
}

// A Host that is not text is refused like any foreign Host, not as a
// failure of the server.
TEST_F(SensordAttackTest, HostThatIsNotTextIsRefused) {
    for (const std::string& name : {std::string("\xff\xfe"), std::string("caf\xc3\xa9"), std::string("\xc3(")}) {
        Raw r(m_port);
        r.send("GET /api/session HTTP/1.1\r\nHost: " + name + ":" + std::to_string(m_port) + "\r\n\r\n");
        std::string reply = r.read(3000, "}\n");
        EXPECT_EQ(403, statusOf(reply)) << reply;
        EXPECT_NE(std::string::npos, reply.find("Host header '?' does not name this server")) << reply;
    }
}

// Flushes beside a setter: every flush answered 200 stored the table it
// took, and none is answered 500 for a file it wrote.
TEST_F(SensordAttackTest, FlushesBesideASetterAnswerWhatTheyStored) {
    const char* file = "/mnt/mtd/code/config_file/sensor0.cfg";
    std::atomic<bool> stop(false);
    int sets = 0;
    std::thread setter([&] {
        httplib::Client c("127.0.0.1", m_port);
        c.set_keep_alive(true);
        httplib::Headers h{{"X-Sensord-Token", m_token}};
        for (int i = 0; i < 5000 && !stop.load(); ++i) {
            std::string body = json{{"values", {{"34", 40 + i % 50}}}}.dump();
            auto r = c.Post("/api/params", h, body, "application/json");
            if (r && r->status == 200) ++sets;
        }
    });
    httplib::Client c("127.0.0.1", m_port);
    c.set_keep_alive(true);
    c.set_read_timeout(10, 0);
    httplib::Headers h{{"X-Sensord-Token", m_token}};
    int ok = 0, failed = 0;
    for (int i = 0; i < 150; ++i) {
        auto r = c.Post("/api/flush", h, "{}", "application/json");
        ASSERT_TRUE(r);
        if (r->status == 200) {
            ++ok;
            // The stored brightness is one the setter sent.
            std::vector<KeyVal> table = bytesToTable(readFile(file));
            auto it =
                std::find_if(table.begin(), table.end(), [](const KeyVal& kv) { return kv.key == KEY_BRIGHTNESS; });
            ASSERT_NE(table.end(), it);
            EXPECT_TRUE(it->value == 50 || (it->value >= 40 && it->value < 90)) << it->value;
        } else {
            ++failed;
            ADD_FAILURE() << r->status << " " << r->body;
        }
    }
    stop.store(true);
    setter.join();
    printf("[attack] 150 flushes beside %d sets: %d answered 200, %d failed\n", sets, ok, failed);
    EXPECT_GT(sets, 0);
    EXPECT_EQ(150, ok);
}

}  // namespace
