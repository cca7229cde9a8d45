// day: the sensor thread's pass, once a second for 24 hours of a virtual
// clock, run on the calling thread while the library's own thread is held.
#include <stdio.h>

#include <string>
#include <vector>

#include "CommandHandlers.h"
#include "HostClock.h"
#include "Output.h"
#include "Schedule.h"
#include "iasim.h"

namespace sensorctl {

namespace {

const long long kUsPerSecond = 1000000LL;
const long long kSecondsPerDay = 86400LL;

// "HH:MM:SS" of a virtual time, with "+1d" once it is past the midnight
// after the start; the midnight itself reads 24:00:00.
std::string timeLabel(long long us, long long startUs) {
    long long seconds = us / kUsPerSecond;
    long long day = seconds / kSecondsPerDay, startDay = startUs / kUsPerSecond / kSecondsPerDay;
    long long rest = seconds % kSecondsPerDay;
    char buf[32];
    if (day > startDay && rest == 0 && day == startDay + 1)
        snprintf(buf, sizeof(buf), "24:00:00");
    else
        snprintf(buf, sizeof(buf), "%02lld:%02lld:%02lld%s", rest / 3600, rest / 60 % 60, rest % 60,
                 day > startDay ? "+1d" : "");
    return buf;
}

// Day or night as the simulated camera keeps it at that time.
int dayNightAt(long long us) { return iasim::nightAt(static_cast<int>(us / kUsPerSecond % kSecondsPerDay / 60)); }

const char* dayNightText(int state) { return state ? "night" : "day"; }

struct DayRun {
    ISensorController& ctl;
    long long startUs;
    int scheme;
    int dayNight;
    int switches;
    std::string schemes;  // the timeline: one mark per half hour
    std::string dayNights;
};

void recordCell(DayRun& run) {
    run.schemes += run.scheme < 10 ? static_cast<char>('0' + run.scheme) : '+';
    run.dayNights += run.dayNight ? 'n' : 'd';
}

void printTimeline(const DayRun& run) {
    int startHour = static_cast<int>(run.startUs / kUsPerSecond % kSecondsPerDay / 3600);
    outLine("%s", scaleLine("timeline", startHour).c_str());
    outLine("%s%s", barHead("  scheme").c_str(), run.schemes.c_str());
    outLine("%s%s", barHead("  day/night").c_str(), run.dayNights.c_str());
    outLine("%s%s", barHead("").c_str(), "each mark: the half hour from its start; d day, n night");
}

// One pass; prints what changed.
void runPass(DayRun& run) {
    long long next = HostClock::virtualMicroseconds() + kUsPerSecond;
    int dayNight = dayNightAt(next);
    if (dayNight != run.dayNight) {
        iasim::setDayNight(dayNight);
        outLine("%s  %s", timeLabel(next, run.startUs).c_str(), dayNightText(dayNight));
        run.dayNight = dayNight;
    }
    run.ctl.sensorThread();
    int scheme = currentScheme(run.ctl);
    if (scheme != run.scheme) {
        outLine("%s  scheme %d -> %d", timeLabel(HostClock::virtualMicroseconds(), run.startUs).c_str(), run.scheme,
                scheme);
        run.scheme = scheme;
        ++run.switches;
    }
}

}  // namespace

// The device comes up here, not before the command: the simulated
// day/night state of the start time must be in place for init's pass.
int cmdDay(Context& c, const Args&) {
    // Without --time the day starts at midnight, also for the first pass
    // of init, which then sees the day/night state of that time too.
    bool realClock = !HostClock::isVirtual() && !c.session.options().hasTime;
    if (realClock) HostClock::setVirtualTime(0, 0, 0);
    if (!c.session.isOpen()) {
        const Options& o = c.session.options();
        long long startUs = o.hasTime ? (o.hour * 60LL + o.minute) * 60 * kUsPerSecond : 0;
        iasim::setDayNight(dayNightAt(startUs));
    }
    if (!c.session.open()) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();

    DayRun run{ctl, HostClock::virtualMicroseconds(), currentScheme(ctl), 0, 0, "", ""};
    run.dayNight = dayNightAt(run.startUs);
    iasim::setDayNight(run.dayNight);
    int mode = 1;
    ctl.getParamMode(mode);
    outLine("%s  scheme %d, %s, mode %d (%s)", timeLabel(run.startUs, run.startUs).c_str(), run.scheme,
            dayNightText(run.dayNight), mode, mode == 0 ? "manual: no automatic switch" : "automatic");

    // Each pass waits its second on the virtual clock.
    HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
    const long long secondsPerCell = kMinutesPerCell * 60LL;
    for (long long pass = 0; pass < kSecondsPerDay; ++pass) {
        if (pass % secondsPerCell == 0) recordCell(run);
        runPass(run);
    }
    HostClock::setWaitMode(HostClock::WaitInstant);

    outLine("%s  end of the day: %d switch%s", timeLabel(HostClock::virtualMicroseconds(), run.startUs).c_str(),
            run.switches, run.switches == 1 ? "" : "es");
    printTimeline(run);
    if (realClock) HostClock::useRealClock();
    return EXIT_OK;
}

}  // namespace sensorctl
