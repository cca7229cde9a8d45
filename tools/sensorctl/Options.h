// The program's options (they come before the command).
#ifndef SENSORCTL_OPTIONS_H
#define SENSORCTL_OPTIONS_H

#include <string>
#include <vector>

namespace sensorctl {

struct Options {
    std::string root;         // --root; empty: $SENSOR_DEVICE_ROOT, else ./sensorctl-device
    std::string sampleTree;   // --sample; empty: $SENSORCTL_SAMPLE_TREE, else the source tree's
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
    bool help = false;        // --help before any command
};

// Reads the options from args[pos...] up to the first argument that is not
// an option (the command), which pos then indexes. Returns EXIT_OK, or
// EXIT_USAGE after its one-line report.
int parseOptions(const std::vector<std::string>& args, size_t& pos, Options& options);

// The longest detail text a module configuration holds.
enum { MAX_DETAIL_LENGTH = 511 };

}  // namespace sensorctl

#endif
