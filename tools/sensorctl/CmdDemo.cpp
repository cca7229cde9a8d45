// demo: a scripted tour of the commands on a fresh copy of the sample
// device tree, with the clock standing at midnight so that every tour
// prints the same.
#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "Output.h"
#include "iasim.h"

namespace sensorctl {

namespace {

struct Step {
    const char* comment;  // printed before the command, when not null
    Args words;           // the command; empty for a new run
    bool trace;
    bool refused = false;  // the command is shown failing
};

// A new run: the controller stops and starts again on the same folder.
const Args kNewRun;

const std::vector<Step> kTour = {
    {"What the controller holds after its first start on the sample device", {"status"}, false},
    {nullptr, {"get", "brightness", "contrast", "wdr", "mirror"}, false},
    {"Two new values, and what reaches the image-algorithm library and the video module",
     {"set", "brightness=60", "contrast=40", "mirror=1"}, true},
    {"A value already applied is not sent again", {"set", "brightness=60"}, true},
    {"Store the current scheme on flash", {"flush"}, false},
    {"A new run: init loads the stored scheme", kNewRun, false},
    {nullptr, {"get", "brightness", "contrast", "mirror"}, false},
    {"Scheme 2 gets a window from 08:00 to 18:00; scheme 0 gives up its all-day window", {"mode", "0"}, false},
    {nullptr, {"set", "scheme_enable=0"}, false},
    {nullptr, {"flush"}, false},
    {nullptr, {"scheme", "2"}, false},
    {nullptr, {"set", "scheme_enable=1", "scheme_start_hour=8", "scheme_end_hour=18", "brightness=70"}, false},
    {nullptr, {"flush"}, false},
    {"A window that ends before it starts is refused", {"set", "scheme_end_hour=7"}, false},
    {nullptr, {"flush"}, false, true},
    {nullptr, {"restore-last"}, false},
    {"Back to automatic: the sensor thread through a day on the virtual clock", {"scheme", "0"}, false},
    {nullptr, {"mode", "1"}, false},
    {nullptr, {"day"}, false},
    {"The lens", {"zoom-in"}, true},
    {nullptr, {"zoom", "24576"}, false},
    {nullptr, {"focus-far"}, false},
    {"Back to the factory defaults", {"reset"}, false},
    {nullptr, {"get", "brightness", "contrast", "mirror"}, false},
};

// The tour keeps a window in scheme 2 next to schemes 0 and 1.
const int kSchemesNeeded = 3;

// The tour is shown as what it is: shell sessions, each one run of the
// controller; pasted into 'sensorctl shell' its lines do the same.
const char kPrompt[] = "sensorctl> ";

std::string shellStart(bool traceAll) {
    return std::string("$ sensorctl") + (traceAll ? " --trace" : "") + " --time 00:00 shell";
}

std::string words(const Args& args) {
    std::string text;
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    return text;
}

// --trace traces every step, the starts of the controller included.
int runTour(Session& session, bool traceAll) {
    Context context{session, true, Flags()};
    int status = EXIT_OK;
    outLine("\n%s", shellStart(traceAll).c_str());
    for (const Step& step : kTour) {
        if (step.comment != nullptr) outLine("%s# %s", kPrompt, step.comment);
        if (step.words.empty()) {
            outLine("%squit", kPrompt);
            outLine("\n%s", shellStart(traceAll).c_str());
            session.close();
            iasim::reset();  // a new process starts with a fresh simulator
            continue;
        }
        bool traced = step.trace && !traceAll;
        if (traced) outLine("%strace on", kPrompt);
        outLine("%s%s", kPrompt, words(step.words).c_str());
        session.setTrace(step.trace || traceAll);
        // A refusal belongs to the tour: its reason is printed with it.
        errorsInTranscript(step.refused);
        int result = runCommand(context, step.words);
        errorsInTranscript(false);
        session.setTrace(traceAll);
        if (traced) outLine("%strace off", kPrompt);
        // A failing step has printed its own error line; a step shown as
        // refused that goes through gets one here.
        if (result == EXIT_OK && step.refused)
            status = worse(status, failure("demo", "'" + words(step.words) + "' was not refused"));
        else if (result != EXIT_OK && !step.refused)
            status = worse(status, result);
    }
    return status;
}

// The tour needs a module with room for its windows: a start of the
// controller on the demo's folder tells how many schemes the options give.
int checkModule(const Options& options) {
    Session probe(options);
    if (!probe.open()) return EXIT_FAILED;
    if (probe.facts().schemeSum >= kSchemesNeeded) return EXIT_OK;
    return usageError("demo", "the tour needs " + std::to_string(kSchemesNeeded) +
                                  " schemes or more; this module has " + std::to_string(probe.facts().schemeSum) +
                                  " (see --detail)");
}

}  // namespace

int cmdDemo(Context& c, const Args&) {
    int status = EXIT_OK;
    // The fresh folder: a temporary directory holding a copy of the sample tree.
    TempFolder dir("sensorctl-demo");
    if (dir.path().empty()) return failure("demo", "cannot create a temporary folder under " + tempBase());
    Options options = c.session.options();
    options.root = dir.path() + "/device";
    if (!seedDeviceFolder(sampleTreePath(options), options.root)) return EXIT_FAILED;
    options.hasTime = true;
    options.hour = 0;
    options.minute = 0;
    bool traceAll = options.trace;
    options.trace = false;
    status = checkModule(options);
    if (status != EXIT_OK) return status;
    // The tour starts from the device's first start again.
    iasim::reset();
    removeFolder(options.root);
    if (!seedDeviceFolder(sampleTreePath(options), options.root)) return EXIT_FAILED;
    outLine("sensorctl demo: the controller on a fresh copy of the sample device tree,");
    outLine("against the simulated image-algorithm library; the clock stands at 00:00.");
    outLine("Each shell below is one run of the controller: what 'set' applies lasts");
    outLine("until the shell ends, and only 'flush' stores it for the next run. (The");
    outLine("library's own reports are left out here; sensorctl prints them on standard");
    outLine("error.)");
    {
        Session session(options);
        session.setTrace(traceAll);
        status = runTour(session, traceAll);
    }
    outLine("%squit", kPrompt);
    dir.remove();
    outLine("\nThe demo's device folder is removed. 'sensorctl --help' lists every command;");
    outLine("'sensorctl shell' takes commands one per line.");
    return status;
}

}  // namespace sensorctl
