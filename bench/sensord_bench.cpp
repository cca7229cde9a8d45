// sensord's answer times and idle cost, from outside: a daemon on a fresh
// copy of the sample device tree, loopback clients. Latencies are
// reported as counters (p50_ms, p99_ms), the idle cost as cpu_percent.
// The clients set TCP_NODELAY, as browsers do, so that what is measured
// is the server's own wait.
// SNS_SENSORD names another build of sensord to measure.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Hashes.h"
#include "SensordProcess.h"
#include "Soap.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

typedef std::chrono::steady_clock Steady;

const char kOnvifUser[] = "bench";
const char kOnvifPassword[] = "bench-pw";

class Daemon {
public:
    // onvif: with an ONVIF user (kOnvifUser, kOnvifPassword).
    explicit Daemon(bool onvif = false) {
        char folder[] = "/tmp/sensord-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        m_strRoot = folder;
        fs::copy(SENSORD_SAMPLE_TREE, m_strRoot + "/device", fs::copy_options::recursive);
        std::vector<std::string> args = {"-q", "--root", m_strRoot + "/device", "--listen", "127.0.0.1:0"};
        if (onvif) {
            std::string users = m_strRoot + "/onvif-users";
            std::ofstream(users) << kOnvifUser << ":" << kOnvifPassword << "\n";
            fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write);
            args.push_back("--onvif-users");
            args.push_back(users);
        }
        if (!m_process.start(args)) return;
        httplib::Client c("127.0.0.1", m_process.port());
        auto session = c.Get("/api/session");
        if (session && session->status == 200) m_strToken = json::parse(session->body)["token"];
    }
    ~Daemon() {
        m_process.stop(SIGTERM);
        std::error_code ec;
        if (!m_strRoot.empty()) fs::remove_all(m_strRoot, ec);
    }
    bool ready() const { return !m_strToken.empty(); }
    int port() const { return m_process.port(); }
    pid_t pid() const { return m_process.pid(); }
    const std::string& token() const { return m_strToken; }

private:
    std::string m_strRoot;
    SensordProcess m_process;
    std::string m_strToken;
};

double msSince(Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); }

void reportLatencies(benchmark::State& state, std::vector<double>& ms, int failures) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
    state.counters["failures"] = failures;
}

// One kept-alive client setting one value, answer after answer.
void BM_PostOneValueKeepAlive(benchmark::State& state) {
    Daemon d;
    if (!d.ready()) return state.SkipWithError("sensord did not start");
    httplib::Client c("127.0.0.1", d.port());
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    httplib::Headers h{{"X-Sensord-Token", d.token()}};
    std::vector<double> ms;
    int failures = 0, i = 0;
    for (auto _ : state) {
        std::string body = json{{"values", {{"34", 40 + i++ % 50}}}}.dump();
        Steady::time_point t = Steady::now();
        auto r = c.Post("/api/params", h, body, "application/json");
        ms.push_back(msSince(t));
        if (!r || r->status != 200) ++failures;
    }
    reportLatencies(state, ms, failures);
}
BENCHMARK(BM_PostOneValueKeepAlive)->Iterations(2000)->Unit(benchmark::kMillisecond);

// 64 clients at once, each on its own kept-alive connection, each setting
// a value 50 times.
void BM_Post64Clients(benchmark::State& state) {
    Daemon d;
    if (!d.ready()) return state.SkipWithError("sensord did not start");
    const int kClients = 64, kEach = 50;
    std::vector<double> all;
    int failures = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<std::thread> clients;
        for (int n = 0; n < kClients; ++n) {
            clients.emplace_back([&, n] {
                httplib::Client c("127.0.0.1", d.port());
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true);
                c.set_connection_timeout(10, 0);
                c.set_read_timeout(10, 0);
                httplib::Headers h{{"X-Sensord-Token", d.token()}};
                std::vector<double> ms;
                int failed = 0;
                for (int i = 0; i < kEach; ++i) {
                    std::string body = json{{"values", {{"34", 40 + (n + i) % 50}}}}.dump();
                    Steady::time_point t = Steady::now();
                    auto r = c.Post("/api/params", h, body, "application/json");
                    ms.push_back(msSince(t));
                    if (!r || r->status != 200) ++failed;
                }
                std::lock_guard<std::mutex> lock(mutex);
                all.insert(all.end(), ms.begin(), ms.end());
                failures += failed;
            });
        }
        for (std::thread& t : clients) t.join();
    }
    reportLatencies(state, all, failures);
}
BENCHMARK(BM_Post64Clients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A SetImagingSettings of one brightness with a fresh WS-Security login
// (made before the clock runs).
std::string onvifSet(int brightness, unsigned long long n) {
    time_t now = time(nullptr);
    char created[32];
    struct tm tm;
    gmtime_r(&now, &tm);
    strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::string nonce = "bench-nonce-" + std::to_string(n);
    std::string digest = onvif::base64Encode(onvif::sha1(nonce + created + kOnvifPassword));
    return std::string(
               "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Header><w:Security xmlns:w='") +
           onvif::kNsWsse + "' xmlns:u='" + onvif::kNsWsu + "'><w:UsernameToken><w:Username>" + kOnvifUser +
           "</w:Username><w:Password Type='" + onvif::kPasswordDigestType + "'>" + digest + "</w:Password><w:Nonce>" +
           onvif::base64Encode(nonce) + "</w:Nonce><u:Created>" + created +
           "</u:Created></w:UsernameToken></w:Security></s:Header><s:Body><SetImagingSettings xmlns='" +
           onvif::kNsImaging + "' xmlns:t='" + onvif::kNsSchema +
           "'><VideoSourceToken>video_source_0</VideoSourceToken><ImagingSettings><t:Brightness>" +
           std::to_string(brightness) + "</t:Brightness></ImagingSettings></SetImagingSettings></s:Body></s:Envelope>";
}

// 16 kept-alive clients, each sending its requests one after the other;
// requests a second over the whole, and the latencies.
struct Phase {
    double perSecond = 0;
    std::vector<double> ms;
    int failures = 0;
};

Phase sixteenClients(int port, const std::function<void(httplib::Client&, int client, int i, bool& ok)>& send,
                     int each) {
    const int kClients = 16;
    Phase phase;
    std::mutex mutex;
    std::vector<std::thread> clients;
    Steady::time_point start = Steady::now();
    for (int n = 0; n < kClients; ++n) {
        clients.emplace_back([&, n] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            c.set_connection_timeout(10, 0);
            c.set_read_timeout(10, 0);
            std::vector<double> ms;
            int failed = 0;
            for (int i = 0; i < each; ++i) {
                bool ok = false;
                Steady::time_point t = Steady::now();
                send(c, n, i, ok);
                ms.push_back(msSince(t));
                if (!ok) ++failed;
            }
            std::lock_guard<std::mutex> lock(mutex);
            phase.ms.insert(phase.ms.end(), ms.begin(), ms.end());
            phase.failures += failed;
        });
    }
    for (std::thread& t : clients) t.join();
    phase.perSecond = kClients * each / (msSince(start) / 1000.0);
    std::sort(phase.ms.begin(), phase.ms.end());
    return phase;
}

// A changing ONVIF SetImagingSettings beside the JSON POST of one value,
// at 16 clients, in one daemon: requests a second and p99 of each. The
// bodies (with their logins) are made before the clock runs.
void BM_SetBesideJsonPost16Clients(benchmark::State& state) {
    Daemon d(true);
    if (!d.ready()) return state.SkipWithError("sensord did not start");
    const int kEach = 1000;
    std::vector<std::vector<std::string>> sets(16);
    for (int n = 0; n < 16; ++n)
        for (int i = 0; i < kEach; ++i) sets[n].push_back(onvifSet(40 + (n + i) % 50, n * kEach + i));
    Phase json_, onvif_;
    for (auto _ : state) {
        httplib::Headers h{{"X-Sensord-Token", d.token()}};
        json_ = sixteenClients(
            d.port(),
            [&](httplib::Client& c, int n, int i, bool& ok) {
                auto r =
                    c.Post("/api/params", h, json{{"values", {{"34", 40 + (n + i) % 50}}}}.dump(), "application/json");
                ok = r && r->status == 200;
            },
            kEach);
        onvif_ = sixteenClients(
            d.port(),
            [&](httplib::Client& c, int n, int i, bool& ok) {
                auto r = c.Post("/onvif/imaging_service", sets[n][i], "application/soap+xml; charset=utf-8");
                ok = r && r->status == 200;
            },
            kEach);
    }
    state.counters["json_per_s"] = json_.perSecond;
    state.counters["json_p99_ms"] = json_.ms.empty() ? 0 : json_.ms[json_.ms.size() * 99 / 100];
    state.counters["onvif_per_s"] = onvif_.perSecond;
    state.counters["onvif_p50_ms"] = onvif_.ms.empty() ? 0 : onvif_.ms[onvif_.ms.size() / 2];
    state.counters["onvif_p99_ms"] = onvif_.ms.empty() ? 0 : onvif_.ms[onvif_.ms.size() * 99 / 100];
    state.counters["failures"] = json_.failures + onvif_.failures;
}
BENCHMARK(BM_SetBesideJsonPost16Clients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// GET /api/params right after each POST: the catalog's values read again,
// not the catalog rebuilt from the style.
void BM_GetParamsAfterPost(benchmark::State& state) {
    Daemon d;
    if (!d.ready()) return state.SkipWithError("sensord did not start");
    httplib::Client c("127.0.0.1", d.port());
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    httplib::Headers h{{"X-Sensord-Token", d.token()}};
    std::vector<double> ms;
    int failures = 0, i = 0;
    for (auto _ : state) {
        auto p = c.Post("/api/params", h, json{{"values", {{"34", 40 + i++ % 50}}}}.dump(), "application/json");
        Steady::time_point t = Steady::now();
        auto r = c.Get("/api/params", h);
        ms.push_back(msSince(t));
        if (!p || p->status != 200 || !r || r->status != 200) ++failures;
    }
    reportLatencies(state, ms, failures);
}
BENCHMARK(BM_GetParamsAfterPost)->Iterations(500)->Unit(benchmark::kMillisecond);

// CPU time of sensord's threads, in nanoseconds (the scheduler's own
// account, finer than clock ticks).
double cpuNanoseconds(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns;
    }
    return total;
}

// sensord with nobody asking, for 30 s after it settled; its wakes per
// second beside.
void BM_IdleCpu(benchmark::State& state) {
    Daemon d;
    if (!d.ready()) return state.SkipWithError("sensord did not start");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double percent = 0;
    for (auto _ : state) {
        double before = cpuNanoseconds(d.pid());
        Steady::time_point t = Steady::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        double used = cpuNanoseconds(d.pid()) - before;
        percent = 100.0 * used / 1e6 / msSince(t);
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
