/*
 * Turns sensord's command line into an Options value and writes the help text from the same table.
 * Each row of kOptions names an option and how it is stored: a reader for one that takes a value,
 * a setter for a plain flag. parseOptions() runs the arguments through that table first and only
 * then checks the options against each other, so their order on the command line does not matter.
 * The address readers share parseListen(), which in turn relies on parseInt() for the port.
 */
#include "Options.h"

#include "OptionReaders.h"
#include "OptionTable.h"
#include "Routes.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdlib.h>

#include <sstream>

namespace sensord {

namespace {

const int kMaxSpeed = 3600;
const size_t kMinTokenLength = 16;

// Takes the text only as a whole and only within low to high; out is written on success alone, so
// a refused value leaves the default in place.
bool parseInt(const std::string& text, long low, long high, int& out) {
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    long value = strtol(text.c_str(), &end, 10);
    // Text after the digits leaves end short of the terminator: "80x" stops at the x and is
    // refused, as is "abc", where nothing was read at all.
    if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// "ADDR:PORT" or "[V6ADDR]:PORT".
bool parseListen(const std::string& text, std::string& host, int& port) {
    // The last colon parts host and port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives host "::1" and port 8080. A colon at the very start means an empty host
    // and is refused, which also keeps h.front() below valid.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        // An IPv6 address without brackets is ambiguous: "::1:8080" could be all address, so it is
        // refused.
        return false;
    }
    // The port is stored only if it is valid and the host only after that, so a failure changes
    // neither.
    if (!parseInt(text.substr(colon + 1), 0, 65535, port)) return false;
    host = h;
    return true;
}

// Takes '!' to '~' only. Bytes above 127 fail whether char is signed (negative, so below the
// blank) or unsigned (above '~').
bool tokenCharsOk(const std::string& token) {
    for (char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

// Like the other readers, returns an empty text when the value was taken, else the reason. The
// range starts at 1 because a speed of 0 in Options stands for "not given".
std::string readSpeed(const std::string& v, Options& o) {
    if (!parseInt(v, 1, kMaxSpeed, o.speed)) return "'" + v + "' is not a number 1 to " + std::to_string(kMaxSpeed);
    return "";
}

std::string readListen(const std::string& v, Options& o) {
    if (!parseListen(v, o.listenHost, o.listenPort)) return "'" + v + "' is not ADDR:PORT, e.g. 127.0.0.1:8080";
    return "";
}

std::string readRtsp(const std::string& v, Options& o) {
    if (!parseListen(v, o.rtspHost, o.rtspPort)) return "'" + v + "' is not ADDR:PORT, e.g. 127.0.0.1:8554";
    // Set only after the address was read, so a port given by the user can be told from the
    // default 8554.
    o.hasRtsp = true;
    return "";
}

std::string readToken(const std::string& v, Options& o) {
    if (v.size() < kMinTokenLength || !tokenCharsOk(v))
        return "at least " + std::to_string(kMinTokenLength) + " printable characters without blanks";
    o.token = v;
    return "";
}

typedef sensorops::OptionDef<Options> Def;

// A row holds the short name, the long name, the argument's placeholder, what is expected there,
// the reader, the setter and the help. An option with a value has a reader and no setter, a flag
// the reverse. The "\n" in a help text breaks its line.
const std::vector<Def> kOptions = {
    {nullptr, "--root", "DIR", "a folder",
     [](const std::string& v, Options& o) { return sensorops::readFolderOption(v, o.root); }, nullptr,
     "device folder (default $SENSOR_DEVICE_ROOT, else\n./sensord-device, made from the sample tree on first use);\n"
     "a folder named must hold a device tree"},
    {nullptr, "--create", nullptr, nullptr, nullptr, [](Options& o) { o.create = true; },
     "make the folder named a new device tree from the sample\ntree where it does not exist or is empty"},
    {nullptr, "--sample", "DIR", "a folder",
     [](const std::string& v, Options& o) { return sensorops::readFolderOption(v, o.sampleTree); }, nullptr,
     "sample device tree to make a new folder from"},
    {nullptr, "--detail", "TEXT", "a detail text",
     [](const std::string& v, Options& o) { return sensorops::readDetailOption(v, o.hasDetail, o.detail); }, nullptr,
     "module detail text, e.g. \"(max_scheme=4)(lens=motor)\""},
    {nullptr, "--module-id", "N", "a number",
     [](const std::string& v, Options& o) { return sensorops::readModuleIdOption(v, o.hasModuleId, o.moduleId); },
     nullptr, "module id"},
    {nullptr, "--fps", "LIST", "frame rates, e.g. 25,30",
     [](const std::string& v, Options& o) { return sensorops::readFpsOption(v, o.hasFps, o.frameRates); }, nullptr,
     "frame rates of the simulated video streams (default 25,25)"},
    {nullptr, "--time", "HH:MM", "a time HH:MM",
     [](const std::string& v, Options& o) { return sensorops::readTimeOption(v, o.hasTime, o.hour, o.minute); },
     nullptr, "virtual clock starting at that time of day"},
    {nullptr, "--speed", "N", "a number", readSpeed, nullptr, "virtual clock at N times real time (1 to 3600)"},
    {nullptr, "--listen", "ADDR:PORT", "ADDR:PORT", readListen, nullptr,
     "where to serve (default 127.0.0.1:8080; port 0: any free)"},
    {nullptr, "--token", "TEXT", "a token", readToken, nullptr,
     "access token, at least 16 characters; required for an\naddress other than loopback, then asked for by the page"},
    {nullptr, "--web", "DIR", "a folder",
     [](const std::string& v, Options& o) { return sensorops::readFolderOption(v, o.webRoot); }, nullptr,
     "folder of the web page"},
    {nullptr, "--journal", "FILE", "a file",
     [](const std::string& v, Options& o) { return sensorops::readFolderOption(v, o.journal); }, nullptr,
     "write every image-algorithm call to FILE (for tests)"},
    {nullptr, "--onvif-users", "FILE", "a file",
     [](const std::string& v, Options& o) { return sensorops::readFolderOption(v, o.onvifUsers); }, nullptr,
     "ONVIF users, USER:PASSWORD lines, readable by its owner\nonly (default: $SENSORD_ONVIF_USER and\n"
     "$SENSORD_ONVIF_PASSWORD)"},
    {nullptr, "--discovery", nullptr, nullptr, nullptr, [](Options& o) { o.discovery = true; },
     "answer WS-Discovery probes on the interface of the\nlisten address (an IPv4 address), with Hello and Bye"},
    {nullptr, "--scene", "FILE", "a file",
     [](const std::string& v, Options& o) { return sensorops::readFolderOption(v, o.scene); }, nullptr,
     "the photograph (PNG) the snapshots and the live view show\n(default: the one the build unpacked)"},
    {nullptr, "--rtsp", "ADDR:PORT", "ADDR:PORT", readRtsp, nullptr,
     "where the RTSP stream listens (default 127.0.0.1:8554; any\nfree port when --listen gives port 0); it needs "
     "ONVIF users"},
    {"-q", "--quiet", nullptr, nullptr, nullptr, [](Options& o) { o.quiet = true; }, "no library reports"},
    {nullptr, "--version", nullptr, nullptr, nullptr, [](Options& o) { o.version = true; },
     "the version of sensord and the library"},
    {"-h", "--help", nullptr, nullptr, nullptr, [](Options& o) { o.help = true; }, "this text"},
};

}  // namespace

std::string usageText() {
    return "usage: sensord [OPTION...]\n"
           "Runs the sensor controller on a device folder as the camera's main application\n"
           "does, with its web page and JSON API.\n"
           "\n" +
           sensorops::optionTableHelp(kOptions) +
           "\n"
           "The API (JSON bodies; a request that changes state needs the access token):\n" +
           routesHelp();
}

bool isLoopbackHost(const std::string& host) {
    // An address, not a name that only starts like one: "127.x.example"
    // resolves wherever its DNS server says.
    in_addr v4;
    return host == "localhost" || host == "::1" ||
           (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
}

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    size_t pos = 0;
    sensorops::OptionFault fault;
    if (!sensorops::readOptionTable(kOptions, args, pos, o, "argument", fault)) {
        // A fault tied to a place is reported with that place in front; one without it gets the
        // pointer to the help instead.
        error = fault.where.empty() ? fault.message + " (see sensord --help)" : fault.where + ": " + fault.message;
        return false;
    }
    // sensord takes no plain arguments, so whatever the table reader left at pos is an error.
    if (pos < args.size()) {
        error = "unknown argument '" + args[pos] + "' (see sensord --help)";
        return false;
    }
    in_addr v4;
    // v4 is filled only here, and only with --discovery; the next check tests the same flag first,
    // so it never reads v4 unset.
    if (o.discovery && inet_pton(AF_INET, o.listenHost.c_str(), &v4) != 1) {
        error = "--discovery needs an IPv4 --listen address, the interface to be found on, not " + o.listenHost;
        return false;
    }
    if (o.discovery && v4.s_addr == htonl(INADDR_ANY)) {
        error = "--discovery needs the address of one interface, not 0.0.0.0";
        return false;
    }
    if (!isLoopbackHost(o.listenHost) && o.token.empty()) {
        error = "--listen " + o.listenHost + " reaches other machines: it needs --token";
        return false;
    }
    return true;
}

}  // namespace sensord
