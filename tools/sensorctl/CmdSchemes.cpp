// scheme, mode, flush and reset.
#include <string>

#include "CommandHandlers.h"
#include "Numbers.h"
#include "Output.h"
#include "SensorTypes.h"

namespace sensorctl {

namespace {

void printScheme(int scheme) { outLine("scheme %d%s", scheme, factoryNote(scheme)); }

std::string windowRefusal(int code, const std::string& window) {
    switch (code) {
    case SNS_WINDOW_START_BAD: return "window " + window + " starts after 24:00 (505)";
    case SNS_WINDOW_END_BAD: return "window " + window + " ends after 24:00 (506)";
    case SNS_WINDOW_ORDER_BAD: return "window " + window + " does not start before it ends (507)";
    default: return "the scheme file could not be written (" + std::to_string(code) + ")";
    }
}

}  // namespace

int cmdScheme(Context& c, const Args& args) {
    int status = checkArgCount("scheme", args, 0, 1);
    if (status != EXIT_OK) return status;
    int32_t wanted = 0;
    if (!args.empty() && !parseInt32(args[0], wanted))
        return usageError("scheme", "'" + args[0] + "' is not a scheme number");
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    if (!args.empty()) {
        if (wanted < 0 || wanted > schemeSum())
            return usageError("scheme", "scheme " + args[0] + " out of range 0 to " + std::to_string(schemeSum()) +
                                            " (" + std::to_string(schemeSum()) + " is the factory table)");
        if (!ctl.setParamScheme(wanted)) return failure("scheme", "the switch to scheme " + args[0] + " failed");
    }
    printScheme(currentScheme(ctl));
    return EXIT_OK;
}

int cmdMode(Context& c, const Args& args) {
    int status = checkArgCount("mode", args, 0, 1);
    if (status != EXIT_OK) return status;
    if (!args.empty() && args[0] != "0" && args[0] != "1")
        return usageError("mode", "'" + args[0] + "' is not a mode (0 manual, 1 automatic)");
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    if (!args.empty()) ctl.setParamMode(args[0] == "1" ? 1 : 0);
    int mode = -1;
    ctl.getParamMode(mode);
    outLine("mode %d (%s)", mode, modeName(mode));
    return EXIT_OK;
}

int cmdFlush(Context& c, const Args& args) {
    int status = checkArgCount("flush", args, 0, 0);
    if (status != EXIT_OK) return status;
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    int scheme = currentScheme(ctl);
    int result = ctl.flush();
    if (result != SNS_SUCCESS)
        return failure("flush", "scheme " + std::to_string(scheme) + ": " +
                                    windowRefusal(result, spanText(appliedWindow(ctl))) + "; nothing stored");
    if (scheme < 0 || scheme >= schemeSum())
        outLine("factory table current: nothing stored");
    else
        outLine("scheme %d stored", scheme);
    return EXIT_OK;
}

int cmdReset(Context& c, const Args& args) {
    int status = checkArgCount("reset", args, 0, 0);
    if (status != EXIT_OK) return status;
    if (openDevice(c) != EXIT_OK) return EXIT_FAILED;
    ISensorController& ctl = c.session.controller();
    ctl.resetParameters();
    outLine("every scheme back to the factory defaults");
    printScheme(currentScheme(ctl));
    return EXIT_OK;
}

}  // namespace sensorctl
