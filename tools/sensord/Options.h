// sensord's command line.
#ifndef SENSORD_OPTIONS_H
#define SENSORD_OPTIONS_H

#include <string>
#include <vector>

namespace sensord {

struct Options {
    std::string root;        // --root; empty: $SENSOR_DEVICE_ROOT, else ./sensord-device
    bool create = false;     // --create: a new device tree where the folder named has none
    std::string sampleTree;  // --sample; empty: the source tree's device/
    bool hasDetail = false;  // --detail
    std::string detail;
    bool hasModuleId = false;  // --module-id
    int moduleId = 0;
    bool hasFps = false;
    std::vector<int> frameRates{25, 25};  // --fps
    bool hasTime = false;                 // --time HH:MM: virtual clock from that time
    int hour = 0;
    int minute = 0;
    int speed = 0;                         // --speed N: virtual seconds per real second; 0: not given
    std::string listenHost = "127.0.0.1";  // --listen ADDR:PORT
    int listenPort = 8080;
    std::string token;    // --token; empty: a fresh one per run, handed to the page
    std::string webRoot;  // --web; empty: the source tree's page
    std::string journal;  // --journal FILE: every image-algorithm call, one line each (tests)
    bool quiet = false;   // -q: the library's reports go nowhere
    bool help = false;
    bool version = false;  // --version

    std::string onvifUsers;  // --onvif-users FILE: ONVIF logins
    bool discovery = false;  // --discovery: answer WS-Discovery on the listen address's interface
    std::string scene;       // --scene FILE: the photograph the pictures show (PNG)
    bool hasRtsp = false;    // --rtsp ADDR:PORT: the RTSP stream's address
    std::string rtspHost = "127.0.0.1";
    int rtspPort = 8554;  // without --rtsp: 8554, or any free port when --listen asks for one
};

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

// Reads every argument; on a usage error, error holds one line.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

// The help: the options and the API's routes, from their tables.
std::string usageText();

}  // namespace sensord

#endif
