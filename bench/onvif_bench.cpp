// The cost of an ONVIF request in sensord's SOAP layer, without the HTTP
// server: read the envelope, check the login, map the settings and write
// the answer, on a camera whose controls are the sample style's imaging
// parameters.
#include <benchmark/benchmark.h>

#include <time.h>

#include "Hashes.h"
#include "Services.h"

using namespace onvif;

namespace {

sensorops::Control slider(u32 key, int min, int max, int value) {
    sensorops::Control c;
    c.key = key;
    c.hasRange = true;
    c.min = min;
    c.max = max;
    c.hasValue = true;
    c.value = value;
    return c;
}

sensorops::Control menu(u32 key, std::vector<sensorops::MenuEntry> entries, int value) {
    sensorops::Control c = slider(key, entries.front().value, entries.back().value, value);
    c.type = sensorops::ControlType::Menu;
    c.entries = entries;
    return c;
}

struct BenchCamera : Camera {
    std::vector<sensorops::Control> list;
    BenchCamera() {
        std::vector<sensorops::MenuEntry> shutter;
        const char* labels[] = {"1/2",    "1/4",    "1/8",    "1/15",   "1/25",    "1/30",
                                "1/50",   "1/60",   "1/100",  "1/120",  "1/250",   "1/500",
                                "1/1000", "1/2000", "1/4000", "1/8000", "1/10000", "1/100000"};
        for (int i = 0; i < 18; ++i) shutter.push_back({i + 1, labels[i]});
        std::vector<sensorops::MenuEntry> onOff = {{0, "Off"}, {1, "On"}};
        list = {slider(34, 0, 100, 50),
                slider(2337, 0, 100, 50),
                slider(2353, 0, 100, 50),
                slider(2321, 0, 100, 50),
                menu(16, {{0, "Auto"}, {1, "Shutter"}, {2, "Gain"}, {3, "Iris"}, {4, "Manual"}}, 0),
                menu(49, shutter, 8),
                menu(50, shutter, 7),
                slider(65, 0, 72, 50),
                slider(66, 0, 72, 20),
                menu(768, {{0, "Auto"}, {1, "Indoor"}, {2, "Outdoor"}, {3, "Manual"}}, 0),
                slider(770, 0, 255, 128),
                slider(771, 0, 255, 128),
                menu(144, {{0, "Auto"}, {1, "Day"}, {2, "Night"}, {3, "Schedule"}}, 0),
                menu(2368, onOff, 0),
                slider(2369, 0, 100, 50),
                menu(128, onOff, 0),
                slider(130, 0, 100, 50),
                menu(2400, onOff, 0),
                slider(2401, 0, 100, 50),
                menu(2416, onOff, 0),
                slider(2417, 0, 100, 50),
                menu(1536, {{0, "Auto"}, {1, "Manual"}, {2, "One-shot"}}, 0),
                slider(1537, 10, 1000, 100)};
    }
    bool controls(std::vector<sensorops::Control>& out, std::string&) override {
        out = list;
        return true;
    }
    int setValue(u32 key, int value) override {
        for (sensorops::Control& c : list)
            if (c.key == key) c.value = value;
        return 0;
    }
    bool focusMode(int& mode) override {
        mode = 0;
        return true;
    }
    bool wdrOffered() override { return true; }
    bool motorisedLens() override { return false; }
    bool focusPosition(int&) override { return false; }
    bool setFocusPosition(int) override { return false; }
    bool focusStep(bool) override { return false; }
    CameraInfo info() override { return CameraInfo(); }
    void changed() override {}
};

// A request with a fresh WS-Security digest (made outside the timing).
std::string request(const std::string& operation, unsigned long long n) {
    time_t now = time(nullptr);
    char created[32];
    struct tm tm;
    gmtime_r(&now, &tm);
    // The trailing Z declares UTC, hence gmtime_r above. The text takes 20 characters and its
    // terminator, well within the buffer.
    strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::string nonce = std::to_string(n) + "-nonce";
    // The digest covers the raw nonce, while the header below carries the nonce in base64. The
    // user name and password must match those that run() registers, or the login check cannot
    // succeed.
    std::string digest = base64Encode(sha1(nonce + created + "pw"));
    // The operation is inserted unescaped, so it must be well-formed XML and declare its own
    // namespaces; the envelope binds only the prefixes s, w and u.
    return std::string(
               "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Header><w:Security "
               "xmlns:w='") +
           kNsWsse + "' xmlns:u='" + kNsWsu + "'><w:UsernameToken><w:Username>op</w:Username><w:Password Type='" +
           kPasswordDigestType + "'>" + digest + "</w:Password><w:Nonce>" + base64Encode(nonce) +
           "</w:Nonce><u:Created>" + created + "</u:Created></w:UsernameToken></w:Security></s:Header><s:Body>" +
           operation + "</s:Body></s:Envelope>";
}

void run(benchmark::State& state, const char* path, const std::string& operation) {
    BenchCamera camera;
    Credentials users;
    users.add("op", "pw");
    // The clock is the one that request() stamps Created with, so the two agree. The camera and
    // users are declared first and therefore outlive services.
    Services services(camera, users, [] { return time(nullptr); });
    HttpRequest r;
    r.method = "POST";
    r.target = path;
    r.headers = {{"Host", "127.0.0.1:8080"}};
    unsigned long long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Counting n up gives each request of this run its own nonce ("1-nonce", "2-nonce") and so
        // its own digest. Hashing and string building stay in the paused section.
        r.body = request(operation, ++n);
        state.ResumeTiming();
        HttpAnswer a = services.handle(r);
        if (a.status != 200) state.SkipWithError(a.body.c_str());
        benchmark::DoNotOptimize(a.body.data());
    }
}

const char kSource[] = "<VideoSourceToken>video_source_0</VideoSourceToken>";

void GetImagingSettings(benchmark::State& state) {
    run(state, kImagingPath,
        std::string("<GetImagingSettings xmlns='") + kNsImaging + "'>" + kSource + "</GetImagingSettings>");
}
BENCHMARK(GetImagingSettings);

void GetOptions(benchmark::State& state) {
    run(state, kImagingPath, std::string("<GetOptions xmlns='") + kNsImaging + "'>" + kSource + "</GetOptions>");
}
BENCHMARK(GetOptions);

// The camera lasts for the whole run, so later iterations send the same three settings to a camera
// that has already received them.
void SetImagingSettings(benchmark::State& state) {
    run(state, kImagingPath,
        std::string("<SetImagingSettings xmlns='") + kNsImaging + "' xmlns:t='" + kNsSchema + "'>" + kSource +
            "<ImagingSettings><t:Brightness>60</t:Brightness><t:IrCutFilter>OFF</t:IrCutFilter>"
            "<t:WideDynamicRange><t:Mode>ON</t:Mode><t:Level>40</t:Level></t:WideDynamicRange></ImagingSettings>"
            "</SetImagingSettings>");
}
BENCHMARK(SetImagingSettings);

}  // namespace

BENCHMARK_MAIN();
