// The lens operations: steps, positions and the zoom ratio.
#include <string>

#include "CommandHandlers.h"
#include "Numbers.h"
#include "Output.h"

namespace sensorctl {

namespace {

typedef bool (ISensorController::*LensStep)();

enum class Shows { Nothing, Focus, Zoom };

int printFocus(const char* command, ISensorController& ctl) {
    int position = 0;
    if (!ctl.getFocusValue(position)) return failure(command, "the focus position cannot be read");
    printFocusPosition(position);
    return EXIT_OK;
}

int printZoom(const char* command, ISensorController& ctl) {
    int position = 0, ratio = -1;
    if (!ctl.getZoomValue(position, ratio)) return failure(command, "the zoom position cannot be read");
    printZoomPosition(position, ratio);
    return EXIT_OK;
}

int runStep(Context& c, const char* command, LensStep step, Shows shows) {
    ISensorController& ctl = c.session.controller();
    if (!(ctl.*step)()) return failure(command, "refused by the image-algorithm library");
    switch (shows) {
    case Shows::Focus: return printFocus(command, ctl);
    case Shows::Zoom: return printZoom(command, ctl);
    case Shows::Nothing: break;
    }
    outLine("%s done", command);
    return EXIT_OK;
}

// "zoom [POS]" and "focus [POS]".
int runPosition(Context& c, const Args& args, const char* command, bool (ISensorController::*set)(int),
                int (*print)(const char*, ISensorController&)) {
    int32_t position = 0;
    if (!args.empty()) parseInt32(args[0], position);
    ISensorController& ctl = c.session.controller();
    if (!args.empty() && !(ctl.*set)(position))
        return failure(command, "position " + args[0] + " refused by the image-algorithm library");
    return print(command, ctl);
}

}  // namespace

void printFocusPosition(int position) { outLine("focus position %d", position); }

void printZoomPosition(int position, int ratio) {
    if (ratio < 0)
        outLine("zoom position %d, ratio above 16x", position);
    else
        outLine("zoom position %d, ratio %d.%03dx", position, ratio / 1000, ratio % 1000);
}

int checkPosition(const char* command, const Args& args, const Flags&) {
    int32_t position = 0;
    if (!args.empty() && (!parseInt32(args[0], position) || position < 0))
        return usageError(command, "'" + args[0] + "' is not a position (a number, 0 or more)");
    return EXIT_OK;
}

int cmdFocusFar(Context& c, const Args&) { return runStep(c, "focus-far", &ISensorController::focusFar, Shows::Focus); }
int cmdFocusNear(Context& c, const Args&) {
    return runStep(c, "focus-near", &ISensorController::focusNear, Shows::Focus);
}
int cmdIrisUp(Context& c, const Args&) { return runStep(c, "iris-up", &ISensorController::irisUp, Shows::Nothing); }
int cmdIrisDown(Context& c, const Args&) {
    return runStep(c, "iris-down", &ISensorController::irisDown, Shows::Nothing);
}
int cmdZoomIn(Context& c, const Args&) { return runStep(c, "zoom-in", &ISensorController::zoomIn, Shows::Zoom); }
int cmdZoomOut(Context& c, const Args&) { return runStep(c, "zoom-out", &ISensorController::zoomOut, Shows::Zoom); }

int cmdZoom(Context& c, const Args& a) { return runPosition(c, a, "zoom", &ISensorController::setZoomValue, printZoom); }
int cmdFocus(Context& c, const Args& a) { return runPosition(c, a, "focus", &ISensorController::setFocusValue, printFocus); }

}  // namespace sensorctl
