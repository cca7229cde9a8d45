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
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "SensordProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

typedef std::chrono::steady_clock Steady;

class Daemon {
public:
    Daemon() {
        char folder[] = "/tmp/sensord-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        m_strRoot = folder;
        fs::copy(SENSORD_SAMPLE_TREE, m_strRoot + "/device", fs::copy_options::recursive);
        if (!m_process.start({"-q", "--root", m_strRoot + "/device", "--listen", "127.0.0.1:0"})) return;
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
