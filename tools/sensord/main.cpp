// sensord: the sensor controller running as on the camera, with the web
// page that its UI style describes.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Api.h"
#include "ApiJson.h"
#include "Clock.h"
#include "Device.h"
#include "DiscoveryEndpoint.h"
#include "Events.h"
#include "Journal.h"
#include "Log.h"
#include "MVDeviceTime.h"
#include "Monitor.h"
#include "Options.h"
#include "SensorTypes.h"
#include "Views.h"
#include "iasim.h"
#include "onvif/DiscoveryMessages.h"
#include "onvif/SensordCamera.h"

using namespace sensord;

namespace {

// The library prints its reports on standard output; -q sends them nowhere.
void silenceLibrary() {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        fflush(stdout);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

void startClock(const Options& o, Clock& clock) {
    if (!o.hasTime && o.speed == 0) {
        clock.useReal();
        return;
    }
    int hour = o.hour, minute = o.minute;
    if (!o.hasTime) {
        MVDateTime now = MVDeviceTime::getCurrentTime();
        hour = now.hour;
        minute = now.minute;
    }
    clock.startVirtual(hour, minute, o.speed == 0 ? 1 : o.speed);
}

// What uinit leaves behind: values no file holds. Nothing is written for
// the user; they are named so that nobody thinks them stored.
void reportUnsaved(Device& device) {
    std::vector<Unsaved> lost = device.unsaved();
    if (lost.empty()) {
        logLine("every scheme is stored; nothing lost");
        return;
    }
    logLine("not flushed, lost now: " + std::to_string(lost.size()) + " value(s)");
    for (const Unsaved& u : lost) {
        std::string name = device.label(u.key);
        logLine("  scheme " + std::to_string(u.scheme) + ": " + name + " = " + std::to_string(u.value) +
                (u.stored ? ", stored " + std::to_string(u.storedValue) : ", not in the scheme file"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        fprintf(stderr, "sensord: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    if (options.help) {
        fputs(usageText().c_str(), stdout);
        return EXIT_OK;
    }
    if (options.version) {
        printf("sensord %s (libsensordll %s, simulated image-algorithm library)\n", SENSORD_VERSION, SENSORD_VERSION);
        return EXIT_OK;
    }
    if (options.quiet) silenceLibrary();

    // Every thread started from here on inherits the blocked signals; one
    // thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // No journal kept in memory by the simulator: the daemon runs for days.
    iasim::setJournaling(false);
    startCallCount();
    if (!options.journal.empty() && !startJournal(options.journal)) {
        fprintf(stderr, "sensord: --journal: cannot write '%s'\n", options.journal.c_str());
        return EXIT_FAILED;
    }

    Clock clock;
    startClock(options, clock);
    Device device(options);
    EventHub hub;
    Monitor monitor(device, clock, hub);
    Api api(options, device, clock, hub, monitor);
    device.video().onNotify([&monitor] { monitor.nudge(); });
    // Every page follows a lens move, whoever made it.
    device.onLensMoved(
        [&hub](const sensorops::Lens& lens) { hub.publish("lens", sensorops::lensToJson(lens).dump()); });
    if (!api.bind(error)) {
        logLine(error);
        return EXIT_FAILED;
    }
    if (!device.open(error)) {
        logLine(error);
        return EXIT_FAILED;
    }
    monitor.start();
    DiscoveryEndpoint discovery;
    if (options.discovery) {
        onvif::CameraInfo info = onvif::makeSensordCamera(device, monitor, options)->info();
        // The same endpoint at every start of this device.
        std::string identity = info.serialNumber.empty() ? device.root() : info.serialNumber + "/" + info.hardwareId;
        if (!discovery.start(discoveryTarget(info, identity, options.listenHost, api.port()), options.listenHost,
                             error)) {
            logLine(error);
            monitor.stop();
            device.close();
            return EXIT_FAILED;
        }
    }

    std::atomic<bool> stopping(false);
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        stopping.store(true);
        logLine(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
        api.stop();
    });
    logLine("device folder " + device.root() + ", scheme " + std::to_string(device.currentScheme()) + ", " +
            (clock.isVirtual()
                 ? "virtual clock at " + std::to_string(clock.speed()) + "x from " + clockText(clock.secondsOfDay())
                 : std::string("real clock")));
    std::string host =
        options.listenHost.find(':') != std::string::npos ? "[" + options.listenHost + "]" : options.listenHost;
    logLine("serving http://" + host + ":" + std::to_string(api.port()) + "/");
    if (!api.serve(error)) logLine(error);
    if (!stopping.load()) {
        logLine("the server stopped by itself");
        kill(getpid(), SIGTERM);
    }

    // The server has stopped: no request runs any more.
    waiter.join();
    discovery.stop();
    monitor.stop();
    reportUnsaved(device);
    device.close();
    clock.stop();
    stopJournal();
    logLine("stopped");
    return EXIT_OK;
}
