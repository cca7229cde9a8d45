// The program's options (they come before the command), each defined once
// with its help text.
#ifndef SENSORCTL_OPTIONS_H
#define SENSORCTL_OPTIONS_H

#include <string>
#include <vector>

#include "OptionReaders.h"
#include "SharedNames.h"

namespace sensorctl {

enum class ColorMode { Auto, Always, Never };

struct Options {
    std::string root;         // --root; empty: $SENSOR_DEVICE_ROOT, else ./sensorctl-device
    bool create = false;      // --create: a new device tree where the folder named has none
    std::string sampleTree;   // --sample; empty: $SENSORCTL_SAMPLE_TREE, else the installed or source tree's
    bool hasDetail = false;   // --detail
    std::string detail;
    bool hasModuleId = false;  // --module-id
    int moduleId = 0;
    std::vector<int> frameRates{25, 25};  // --fps
    bool hasTime = false;     // --time
    int hour = 0;
    int minute = 0;
    bool trace = false;       // --trace
    bool quiet = false;       // --quiet
    bool verbose = false;     // --verbose
    ColorMode color = ColorMode::Auto;  // --color
    bool help = false;        // --help before any command
    bool version = false;     // --version
    int listing = 0;          // -l: 1 (list), -L: 2 (list --menus), --all: 3 (status and list), as v4l2-ctl has them
    bool flush = false;       // --flush: '-- flush' after the commands
    bool concise = false;     // -k: -C prints values alone
    bool silent = false;      // --silent: errors only
    std::vector<std::vector<std::string>> controlCommands;  // -C KEYS (get), -c KEY=VALUE,... (set), in order
    bool hasFps = false;                                    // --fps given
    bool connect = false;                                   // --connect: the commands run against a sensord
    std::string address = "127.0.0.1:8080";                 // --connect=ADDR:PORT
    std::string token;  // --token; empty: $SENSORD_TOKEN, else the server's own on loopback
};

// The options that shape a local controller, given although --connect
// runs the commands elsewhere: "--root", ...; "" when there is none.
std::string localOnlyOption(const Options& options);

// Reads the options from args[pos...] up to the first argument that is not
// an option (the command), which pos then indexes. Returns EXIT_OK, or
// EXIT_USAGE after its one-line report.
int parseOptions(const std::vector<std::string>& args, size_t& pos, Options& options);

// The same without a report: whether the options are usable.
bool parseOptionsQuietly(const std::vector<std::string>& args, size_t& pos, Options& options);

// The options' part of the program's help.
std::string optionsHelp();

}  // namespace sensorctl

#endif
