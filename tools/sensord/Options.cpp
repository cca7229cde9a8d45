#include "Options.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdlib.h>

#include <sstream>

namespace sensord {

const char kUsage[] =
    "usage: sensord [OPTION...]\n"
    "Runs the sensor controller on a device folder as the camera's main application\n"
    "does, with its web page and JSON API.\n"
    "\n"
    "  --root DIR          device folder (default $SENSOR_DEVICE_ROOT, else\n"
    "                      ./sensord-device; made from the sample tree if missing)\n"
    "  --sample DIR        sample device tree to make a missing folder from\n"
    "  --detail TEXT       module detail text, e.g. \"(max_scheme=4)(lens=motor)\"\n"
    "  --module-id N       module id\n"
    "  --fps LIST          frame rates of the simulated video streams (default 25,25)\n"
    "  --time HH:MM        virtual clock starting at that time of day\n"
    "  --speed N           virtual clock at N times real time (1 to 3600)\n"
    "  --listen ADDR:PORT  where to serve (default 127.0.0.1:8080; port 0: any free)\n"
    "  --token TEXT        access token, at least 16 characters; required for an\n"
    "                      address other than loopback, then asked for by the page\n"
    "  --web DIR           folder of the web page\n"
    "  --journal FILE      write every image-algorithm call to FILE (for tests)\n"
    "  --onvif-users FILE  ONVIF users, USER:PASSWORD lines, readable by its owner\n"
    "                      only (default: $SENSORD_ONVIF_USER and\n"
    "                      $SENSORD_ONVIF_PASSWORD)\n"
    "  -q, --quiet         no library reports\n"
    "  -h, --help          this text\n";

namespace {

const int kMaxDetailLength = 511;
const int kMaxSpeed = 3600;
const size_t kMinTokenLength = 16;

bool parseInt(const std::string& text, long low, long high, int& out) {
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    long value = strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseClock(const std::string& text, int& hour, int& minute) {
    if (text.size() != 5 || text[2] != ':') return false;
    return parseInt(text.substr(0, 2), 0, 23, hour) && parseInt(text.substr(3, 2), 0, 59, minute);
}

bool parseRates(const std::string& text, std::vector<int>& rates) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        int fps = 0;
        if (!parseInt(part, 1, 1000, fps)) return false;
        out.push_back(fps);
    }
    if (out.empty() || text.back() == ',') return false;
    rates = out;
    return true;
}

// "ADDR:PORT" or "[V6ADDR]:PORT".
bool parseListen(const std::string& text, std::string& host, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false;
    }
    if (!parseInt(text.substr(colon + 1), 0, 65535, port)) return false;
    host = h;
    return true;
}

bool tokenCharsOk(const std::string& token) {
    for (char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
    // An address, not a name that only starts like one: "127.x.example"
    // resolves wherever its DNS server says.
    in_addr v4;
    return host == "localhost" || host == "::1" ||
           (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
}

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool inline_ = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_ = true;
        }
        auto take = [&](const char* what) {
            if (inline_) return true;
            if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-' && args[i + 1] != "-")) {
                error = arg + " needs " + what;
                return false;
            }
            value = args[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--root" || arg == "--sample" || arg == "--web" || arg == "--journal") {
            if (!take("a path")) return false;
            if (value.empty()) return error = arg + ": empty path", false;
            (arg == "--root"     ? o.root
             : arg == "--sample" ? o.sampleTree
             : arg == "--web"    ? o.webRoot
                                 : o.journal) = value;
        } else if (arg == "--onvif-users") {
            if (!take("a path")) return false;
            if (value.empty()) return error = arg + ": empty path", false;
            o.onvifUsers = value;
        } else if (arg == "--detail") {
            if (!take("a detail text")) return false;
            if (value.size() > static_cast<size_t>(kMaxDetailLength))
                return error = "--detail: at most " + std::to_string(kMaxDetailLength) + " characters", false;
            o.hasDetail = true;
            o.detail = value;
        } else if (arg == "--module-id") {
            if (!take("a number")) return false;
            if (!parseInt(value, -2147483647L - 1, 2147483647L, o.moduleId))
                return error = "--module-id: '" + value + "' is not a number", false;
            o.hasModuleId = true;
        } else if (arg == "--fps") {
            if (!take("frame rates, e.g. 25,30")) return false;
            if (!parseRates(value, o.frameRates))
                return error = "--fps: '" + value + "' is not a list of frame rates 1 to 1000, e.g. 25,30", false;
        } else if (arg == "--time") {
            if (!take("a time HH:MM")) return false;
            if (!parseClock(value, o.hour, o.minute))
                return error = "--time: '" + value + "' is not a time HH:MM (00:00 to 23:59)", false;
            o.hasTime = true;
        } else if (arg == "--speed") {
            if (!take("a number")) return false;
            if (!parseInt(value, 1, kMaxSpeed, o.speed))
                return error = "--speed: '" + value + "' is not a number 1 to " + std::to_string(kMaxSpeed), false;
        } else if (arg == "--listen") {
            if (!take("ADDR:PORT")) return false;
            if (!parseListen(value, o.listenHost, o.listenPort))
                return error = "--listen: '" + value + "' is not ADDR:PORT, e.g. 127.0.0.1:8080", false;
        } else if (arg == "--token") {
            if (!take("a token")) return false;
            if (value.size() < kMinTokenLength || !tokenCharsOk(value))
                return error = "--token: at least " + std::to_string(kMinTokenLength) +
                               " printable characters without blanks",
                       false;
            o.token = value;
        } else {
            error = "unknown argument '" + args[i] + "' (see sensord --help)";
            return false;
        }
    }
    if (!isLoopbackHost(o.listenHost) && o.token.empty()) {
        error = "--listen " + o.listenHost + " reaches other machines: it needs --token";
        return false;
    }
    return true;
}

}  // namespace sensord
